// The page's way into the engine. The page hands over the command's options as the entries give
// them; the chart job runs exactly as the command's does, its files going to Emscripten's
// in-memory file system, from where the page's worker takes them. Answers are JSON texts.
#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command_job.h"
#include "drawing/text.h"
#include "fields.h"
#include "job/chart_job.h"
#include "parameters/errors.h"
#include "render_options.h"

namespace {

using nlohmann::json;

// The answer stays until the next call, so the page can read it through the returned pointer.
const char* Answer(const json& answer) {
  static std::string text;
  text = answer.dump();
  return text.c_str();
}

// The first option a text names, or "".
std::string OptionNamed(const std::string& text) {
  const std::size_t at = text.find("--");
  if (at == std::string::npos) return "";
  std::size_t end = at + 2;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
  return text.substr(at, end - at);
}

// The entry a refusal is shown beside: the option its hint names first (the hints name what to
// change), else the one its message names.
json Refusal(const std::string& message, const std::string& hint) {
  const std::string option = OptionNamed(hint);
  return {{"ok", false}, {"message", message}, {"hint", hint}, {"option", option.empty() ? OptionNamed(message) : option}};
}

// Tells the page how far the job is; the worker passes it on at once.
void Progress(chart::JobStage stage, int percent, const chart::JobSummary& so_far) {
  if (stage == chart::JobStage::Checked) {
    const std::string range = chart::RangeLabelText(so_far.range);
    EM_ASM({ Module.onRange(UTF8ToString($0)); }, range.c_str());
  }
  if (stage == chart::JobStage::Writing) EM_ASM({ Module.onProgress($0); }, percent);
}

json Create(const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{"pitchgrid-render"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  app::Options o;
  try {
    o = app::ParseArguments(static_cast<int>(argv.size()), argv.data());
    const chart::ChartJob job = app::JobOf(o);
    const chart::JobSummary done = chart::RunChartJob(job, Progress);
    return {{"ok", true},
            {"name", app::ProposedName(o, chart::ResolutionOf(job))},
            {"width", done.file_width},
            {"height", done.file_height},
            {"dpi", chart::ResolutionText(done.resolution, job.orientation)},
            {"range", chart::RangeLabelText(done.range)},
            {"warnings", done.warnings}};
  } catch (const std::bad_alloc&) {
    return Refusal(chart::ResourceError::kOutOfMemory, app::kMemoryHint);
  } catch (const std::exception& e) {
    return Refusal(e.what(), app::HintFor(e, o));
  }
}

}  // namespace

extern "C" {

// The face the page carries, written into the in-memory file system before the first chart.
EMSCRIPTEN_KEEPALIVE void pitchgrid_use_font(const char* path) { chart::UseChartFontFile(path); }

// request: a JSON array of the command's arguments. The answer: {"ok": true, "name", "width",
// "height", "dpi", "range", "warnings"} or {"ok": false, "message", "hint", "option"}.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_create(const char* request) {
  try {
    return Answer(Create(json::parse(request).get<std::vector<std::string>>()));
  } catch (const std::exception& e) {
    return Answer(Refusal(e.what(), ""));
  }
}

// request: {"height", "dpi", "lpi", "strips", "step"} as the entries hold them. The answer:
// {"strips": the count the height gives, or absent where it does not parse; "range": the label,
// or "" where the entries do not give one}, as the window updates them while one types.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_fields(const char* request) {
  json answer = json::object();
  try {
    const json entries = json::parse(request);
    std::string strips = entries.value("strips", "");
    if (entries.contains("height")) {
      try {
        strips = app::StripCountForHeight(entries["height"].get<std::string>());
        answer["strips"] = strips;
      } catch (const std::exception&) {
      }
    }
    answer["range"] = chart::RangeLabelText(app::RangeForFields(entries.value("dpi", ""), entries.value("lpi", ""), strips,
                                                                entries.value("step", "")));
  } catch (const std::exception&) {
    answer["range"] = "";
  }
  return Answer(answer);
}

}  // extern "C"
