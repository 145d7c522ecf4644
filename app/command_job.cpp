// The chart job from the command's options.
#include "command_job.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "parameters/number_text.h"
#include "version.h"

namespace app {
namespace {

// The day the chart is made: SOURCE_DATE_EPOCH's, in UTC, where a build sets it for output that
// repeats byte for byte; otherwise today's, local.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm day{};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch) {
    now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
    ::gmtime_r(&now, &day);
  } else {
    ::localtime_r(&now, &day);
  }
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

// The caption: the settings a print shop needs to know the sheet again, on one line.
std::string Caption(const Options& o, const chart::ChartParameters& p, const chart::FileResolution& dpi,
                    std::int64_t strip_height) {
  const std::int64_t step = p.LpiStep < 0 ? -p.LpiStep : p.LpiStep;
  return ResolutionText(dpi) + " DPI · " + chart::LpiText(p.CentreLpi) + " LPI ± " + chart::LpiText(step) +
         " per strip · strips " + chart::LpiText(strip_height) + " cm · " + o.texts.width + " x " + o.texts.height +
         " cm · " + (Horizontal(o) ? "horizontal" : "vertical") + " · " + Today() + " · Pitchgrid " PITCHGRID_VERSION;
}

}  // namespace

std::string ProposedName(const Options& o, const chart::FileResolution& dpi) {
  std::string name = chart::ProposedFileName(o.texts.lpi, dpi, o.texts.width);
  if (Horizontal(o)) name.insert(name.size() - std::string(".tiff").size(), "-horizontal");
  return name;
}

std::string ResolutionText(const chart::FileResolution& dpi) {
  return dpi.x == dpi.y ? std::to_string(dpi.x) : std::to_string(dpi.x) + "x" + std::to_string(dpi.y);
}

chart::ChartJob JobOf(Options& o) {
  using chart::JobOutput;
  if (o.view_lpi && !o.view)
    throw CommandError("--view-lpi is the lens of --view", "Give --view FILE.png as well, or leave out --view-lpi.");
  const std::int64_t strip_height = StripHeightOf(o);
  chart::ChartJob job;
  job.strip_height = strip_height;
  job.parameters = ReadEntries(o);
  const chart::ChartParameters& p = job.parameters;
  job.view_lpi = o.view_lpi ? chart::ParseDecimal(*o.view_lpi) : chart::Divide(p.CentreLpi, 10000);
  job.texts = o.texts;
  job.texts.strips = o.drawn.strips;
  job.orientation = o.orientation;
  job.compression = o.compression;
  job.along_dpi = o.along_dpi;
  o.chart_path = o.output ? *o.output : ProposedName(o, chart::FileResolutionOf(job));
  job.chart = {o.chart_path, OptionOf(JobOutput::Chart)};
  if (o.preview) job.preview = chart::JobFile{*o.preview, OptionOf(JobOutput::Preview)};
  if (o.view) job.view = chart::JobFile{*o.view, OptionOf(JobOutput::View)};
  if (o.report) job.report = chart::JobFile{*o.report, OptionOf(JobOutput::Report)};
  if (o.caption) job.caption = Caption(o, p, chart::FileResolutionOf(job), strip_height);
  return job;
}

}  // namespace app
