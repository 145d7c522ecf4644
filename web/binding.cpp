// The page's way into the engine. The page hands over its entries as a JSON object; the binding
// fills the chart's request from it and the job runs exactly as the command's does, its files kept
// in the engine's memory, from where the page's worker copies them out. Where the browser can
// write into a file the user chose, the chart is not kept: Save streams it, a piece at a time,
// painted band by band again from the plan Create made. The PDF is made only when saved, from the
// same plan, streamed alike, or gathered a piece at a time by the worker where the browser can
// only download it. Answers are JSON texts.
#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drawing/text.h"
#include "fields.h"
#include "files/chart_file_pieces.h"
#include "files/gif_file.h"
#include "files/pdf_file.h"
#include "files/png_file.h"
#include "files/sink.h"
#include "job/chart_job.h"
#include "job/chart_request.h"
#include "job/chart_run.h"
#include "job/chart_plan.h"
#include "job/page_source.h"
#include "core/errors.h"
#include "page_refusal.h"
#include "page_request.h"
#include "parameters/chart_language.h"
#include "parameters/number_text.h"
#include "parameters/orientation.h"
#include "pictures/lens_view.h"
#include "version.h"

namespace web {

chart::ChartRequest RequestOf(const std::string& text) {
  const nlohmann::json entries = nlohmann::json::parse(text);
  chart::ChartRequest r;
  r.in_memory = true;
  r.program_version = PITCHGRID_VERSION;
  r.texts.step = chart::DefaultStepText();
  const std::pair<const char*, std::string*> texts[] = {{"width", &r.texts.width}, {"height", &r.texts.height},
                                                        {"dpi", &r.texts.dpi},     {"lpi", &r.texts.lpi},
                                                        {"step", &r.texts.step}};
  for (const auto& [key, field] : texts)
    if (entries.contains(key)) *field = entries.at(key).get<std::string>();
  const std::pair<const char*, std::optional<std::string>*> optional[] = {
      {"strips", &r.strips}, {"strip-height", &r.strip_height}, {"view-lpi", &r.view_lpi}};
  for (const auto& [key, field] : optional)
    if (entries.contains(key)) *field = entries.at(key).get<std::string>();
  if (entries.contains("orientation")) r.orientation = chart::ParseOrientation(entries.at("orientation").get<std::string>());
  if (entries.contains("compression")) r.compression = chart::ParseCompression(entries.at("compression").get<std::string>());
  if (entries.contains("chart-language"))
    r.language = chart::ParseChartLanguage(entries.at("chart-language").get<std::string>());
  r.caption = entries.value("caption", false);
  r.label_every_strip = entries.value("label-every-strip", false);
  return r;
}

}  // namespace web

namespace {

using nlohmann::json;
using web::RequestOf;

// The answer stays until the next call, so the page can read it through the returned pointer.
const char* Answer(const json& answer) {
  static std::string text;
  text = answer.dump();
  return text.c_str();
}

// A refusal of no entry that the page words alike in its languages: a fault of the page's own.
json Refusal(const std::string& message) {
  return {{"ok", false}, {"entry", ""}, {"en", {{"message", message}, {"hint", ""}}}, {"zh", {{"message", message}, {"hint", ""}}}};
}

// The range's two ends as the label shows them; the page words the label in its language.
json RangeTexts(chart::LpiRange range) { return {chart::LpiText(range.first), chart::LpiText(range.last)}; }

// Tells the page how far the job is; the worker passes it on at once.
void Progress(chart::JobStage stage, int percent, const chart::JobSummary& so_far) {
  if (stage == chart::JobStage::Checked) {
    const std::string first = chart::LpiText(so_far.range.first), last = chart::LpiText(so_far.range.last);
    EM_ASM({ Module.onRange(UTF8ToString($0), UTF8ToString($1)); }, first.c_str(), last.c_str());
  }
  if (stage == chart::JobStage::Writing) EM_ASM({ Module.onProgress($0); }, percent);
}

// The request of a Create: the chart, its report, the grey preview and the lens view (made here in
// both its forms), all kept in memory.
chart::ChartRequest CreateRequest(const std::string& text) {
  chart::ChartRequest r = RequestOf(text);
  r.output = "chart.tiff";
  r.report = "report.json";
  r.preview = "preview.png";
  r.preview_grey = true;
  r.view = "view.gif";
  r.view_form = chart::LensViewForm::Frames;
  return r;
}

// The files a Create made, kept in the engine's memory until the next Create, for the page to
// copy out: each named, at its address, of its length; pictures with their width and height
// (frames of an animation one after the other, each shown for delay centiseconds).
struct MadeFile {
  std::string name;
  std::string bytes;
  std::int64_t width = 0, height = 0;
  int delay = 0;
};
std::vector<MadeFile> made;

void Keep(const std::string& name, std::string bytes) { made.push_back({name, std::move(bytes)}); }

void KeepPixels(const std::string& name, const chart::GreyImage& image, int delay = 0) {
  made.push_back({name, std::string(image.pixels.begin(), image.pixels.end()), image.width, image.height, delay});
}

// The lens view in both forms from one painting of the views, as grey pixels the page shows as
// they are and encodes only when saved: the animation's frames (as a GIF file) and its panels laid
// out as one picture (as a PNG file).
void WriteLensViews(const chart::ChartPlan& plan, chart::PageSource& page) {
  const chart::ChartJob& job = plan.job;
  const chart::GreyImage views = chart::MakeLensView(*page.Rows(true), plan.resolution, job.view_lpi);
  const std::vector<chart::GreyImage> frames = chart::MakeLensViewPictures(views, *plan.lens);
  MadeFile animation{"frames", "", frames.front().width, frames.front().height, chart::kLensViewGifDelay};
  for (const chart::GreyImage& frame : frames) animation.bytes.append(frame.pixels.begin(), frame.pixels.end());
  made.push_back(std::move(animation));
  const chart::LensViewLayout sheet = chart::LayOutLensView(plan.layout, job.view_lpi, chart::LensViewForm::Sheet);
  for (const chart::GreyImage& panels : chart::MakeLensViewPictures(views, sheet)) KeepPixels("panels", panels);
}

// Which of a Create's files one call makes: the page makes the lens view and the preview in a
// second worker, beside the chart and its report, which with the measurement take about as long.
enum class Part { ChartAndReport = 0, Pictures = 1 };

// A chart the page must hold whole to save, larger than the browser's largest download: thrown
// once planned, before anything is painted.
struct TooLargeToDownload {
  std::uint64_t bytes;
};

// The run of the last Create in this worker, its entries and its request, kept for its Save to
// stream the chart from.
std::shared_ptr<chart::ChartRun> created;
json created_entries;
chart::ChartRequest created_request;

// The run Create made of these entries; planned anew only where this worker made none of them (a
// worker started again since, its memory let go).
std::shared_ptr<chart::ChartRun> RunOf(const std::string& entries) {
  const json asked = json::parse(entries);
  if (created && asked == created_entries) return created;
  created.reset();
  created_request = CreateRequest(entries);
  chart::ChartJob job = chart::JobOf(created_request);
  job.chart.dropped = true;
  created = std::make_shared<chart::ChartRun>(job);
  created_entries = asked;
  return created;
}

// The run's files of the part, kept in memory (made: see MadeFile): the lens view is left out of
// the outputs written as the command writes them and made here in both of the page's forms.
void WriteInMemory(chart::ChartRun& run, Part part) {
  const chart::ChartPlan& plan = run.Plan();
  if (part != Part::Pictures) {
    run.Open({chart::OutputKind::Chart, chart::OutputKind::Report}, Progress);
    if (chart::MemorySink* chart = run.Memory(chart::OutputKind::Chart); chart && plan.file_bytes > 0)
      chart->Reserve(plan.file_bytes);
    run.Write(Progress);
    run.Commit();
    const std::pair<chart::OutputKind, const char*> named[] = {{chart::OutputKind::Chart, "chart"},
                                                               {chart::OutputKind::Report, "report"}};
    for (const auto& [output, name] : named)
      if (chart::MemorySink* memory = run.Memory(output)) Keep(name, memory->Take());
  }
  if (part == Part::Pictures && plan.job.preview) {
    chart::MemorySink preview;
    chart::WritePreviewOutput(plan, run.Page(), preview);
    Keep("preview", preview.Take());
  }
  if (part == Part::Pictures && plan.job.view && plan.lens) WriteLensViews(plan, run.Page());
}

json Answered(const chart::ChartRun& run, bool streamed) {
  json files = json::object();
  for (const MadeFile& file : made) {
    files[file.name] = {reinterpret_cast<std::uintptr_t>(file.bytes.data()), file.bytes.size()};
    if (file.width > 0) files[file.name].insert(files[file.name].end(), {file.width, file.height});
    if (file.delay > 0) files[file.name].push_back(file.delay);
  }
  const chart::ChartJob& job = run.Plan().job;
  const chart::JobSummary& done = run.Summary();
  return {{"ok", true},
          {"streamed", streamed},
          {"files", files},
          {"name", chart::ProposedName(job)},
          {"width", done.file_width},
          {"height", done.file_height},
          {"dpi", chart::ResolutionText(done.resolution, job.orientation)},
          {"range", RangeTexts(done.range)},
          {"strips", job.parameters.StripCount},
          {"viewLpi", chart::DecimalText(job.view_lpi)},
          {"warnings", done.warnings}};
}

// Runs the part of the job the entries ask for, its files kept in memory. chart_later: an
// uncompressed chart is not kept but streamed on Save ("streamed"); libtiff goes back in its
// file, so a compressed one is kept to be saved whole. Otherwise an uncompressed chart past
// largest_download bytes is refused before it is painted.
json Create(const std::string& entries, bool chart_later, Part part, std::uint64_t largest_download) {
  chart::ChartRequest r;
  made.clear();
  created.reset();
  try {
    r = CreateRequest(entries);
    chart::ChartJob job = chart::JobOf(r);
    const bool streamed = chart_later && job.compression == chart::Compression::None;
    job.chart.dropped = streamed;
    auto run = std::make_shared<chart::ChartRun>(job);
    if (!streamed && run->Plan().file_bytes > largest_download) throw TooLargeToDownload{run->Plan().file_bytes};
    WriteInMemory(*run, part);
    created = run;
    created_entries = json::parse(entries);
    created_request = r;
    return Answered(*run, streamed);
  } catch (const TooLargeToDownload& large) {
    made.clear();
    return web::DownloadRefusal(large.bytes, largest_download);
  } catch (const std::exception& e) {
    made.clear();
    return web::PageRefusal(e, r);
  }
}

// Each piece streamed costs a message each way and a write the browser confirms: pieces this large
// keep that cost small beside the writing, and are still small beside the engine's memory.
constexpr std::size_t kStreamPieceBytes = std::size_t{4} << 20;

// A file being streamed, the TIFF or the PDF of the chart: the run Create made, whose page is
// painted band by band from its plan's layout, and the file's pieces. Members are made in this
// order, each reading the one before.
struct Stream {
  Stream(std::shared_ptr<chart::ChartRun> made_by, const std::string& file)
      : run(std::move(made_by)), rows(chart::FileRowsOf(run->Plan().job, run->Page())) {
    const chart::FileProgress progress = [](int percent) { EM_ASM({ Module.onProgress($0); }, percent); };
    const chart::ChartPlan& plan = run->Plan();
    if (file == "pdf") {
      // The PDF's page is the chart file's pixels, turned as the file is, at the plan's resolution.
      const chart::PdfChartSize size =
          chart::CheckPdfChart(plan.file_width, plan.file_height, plan.resolution, plan.job.orientation);
      pdf = std::make_unique<chart::PdfFilePieces>(*rows, size, chart::PdfFactsOf(plan.job), progress);
      gathered.reserve(kStreamPieceBytes);
    } else {
      tiff = std::make_unique<chart::ChartFilePieces>(*rows, *plan.chart_file, progress, kStreamPieceBytes);
    }
  }

  // The next piece; empty once the file is whole. The PDF's pieces, made as compressed bytes come
  // out, are gathered to about the TIFF's size.
  std::span<const std::uint8_t> Next() {
    if (tiff) return tiff->Next();
    gathered.clear();
    while (gathered.size() < kStreamPieceBytes) {
      const std::span<const std::uint8_t> piece = pdf->Next();
      if (piece.empty()) break;
      gathered.insert(gathered.end(), piece.begin(), piece.end());
    }
    return gathered;
  }

  std::shared_ptr<chart::ChartRun> run;
  std::unique_ptr<chart::PageRows> rows;
  std::unique_ptr<chart::ChartFilePieces> tiff;  // one of the two
  std::unique_ptr<chart::PdfFilePieces> pdf;
  std::vector<std::uint8_t> gathered;
  std::uint64_t given = 0;            // bytes handed out so far
  std::uint64_t largest_download = 0; // where the file is downloaded whole, the most it may be
};
std::unique_ptr<Stream> stream;

// The picture pitchgrid_grey_png or pitchgrid_view_gif encodes; for the GIF, its frames one below
// the other, each picture_frame_height rows high.
chart::GreyImage picture;
std::int64_t picture_frame_height = 0;

// The file one of them encoded, kept until the next call.
std::string encoded;

// The file write makes of the picture: {"ok": true, "at", "bytes"}, valid until the next call, or
// a refusal.
template <typename Write>
json Encoded(Write write) {
  if (picture.pixels.empty()) return web::PageRefusal(std::bad_alloc(), chart::ChartRequest{});
  try {
    chart::MemorySink sink;
    write(sink);
    encoded = sink.Bytes();
    return {{"ok", true}, {"at", reinterpret_cast<std::uintptr_t>(encoded.data())}, {"bytes", encoded.size()}};
  } catch (const std::exception& e) {
    return web::PageRefusal(e, chart::ChartRequest{});
  }
}

// The picture cut into its frames.
std::vector<chart::GreyImage> Frames() {
  std::vector<chart::GreyImage> frames;
  const std::size_t size = static_cast<std::size_t>(picture.width * picture_frame_height);
  for (std::size_t at = 0; at < picture.pixels.size(); at += size) {
    chart::GreyImage& frame = frames.emplace_back();
    frame.width = picture.width;
    frame.height = picture_frame_height;
    frame.pixels.assign(picture.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                        picture.pixels.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  return frames;
}

// Refusals while streaming end the stream.
json StreamRefusal(const std::exception& e) {
  stream.reset();
  return web::PageRefusal(e, created_request);
}

}  // namespace

extern "C" {

// The face the page carries, written into the in-memory file system before the first chart.
EMSCRIPTEN_KEEPALIVE void pitchgrid_use_font(const char* path) { chart::UseChartFontFile(path); }

// entries: the page's entries (a JSON object, see RequestOf); chart_later: see Create; part: see Part
// (the warnings come with the files but the lens view); largest_download: see Create. The
// answer: {"ok": true, "streamed", "files": {"chart", "preview", "view", "report": [address,
// length] of each file made, valid until the next call; "panels": [address, length, width,
// height] of the panels' grey pixels}, "name", "width", "height", "dpi", "range", "strips",
// "viewLpi", "warnings"} or a refusal (web::PageRefusal).
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_create(const char* entries, int chart_later, int part, double largest_download) {
  try {
    return Answer(Create(entries, chart_later != 0, static_cast<Part>(part), static_cast<std::uint64_t>(largest_download)));
  } catch (const std::exception& e) {
    return Answer(Refusal(e.what()));
  }
}

// A grey picture of width x height pixels, or count frames of that size one below the other, to
// be encoded (pitchgrid_grey_png, pitchgrid_view_gif): the page writes its pixels at the returned
// address, or gets 0 where memory cannot hold them or the sizes are not positive.
EMSCRIPTEN_KEEPALIVE std::uint8_t* pitchgrid_picture(int width, int height, int count) {
  picture = chart::GreyImage{};
  if (width <= 0 || height <= 0 || count <= 0) return nullptr;
  try {
    picture.width = width;
    picture.height = static_cast<std::int64_t>(height) * count;
    picture_frame_height = height;
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(picture.height), 0);
    return picture.pixels.data();
  } catch (const std::exception&) {
    picture = chart::GreyImage{};
    return nullptr;
  }
}

// The picture as a PNG file, as the command writes its lens view's panels: see Encoded.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_grey_png(const char* name) {
  return Answer(Encoded([name](chart::Sink& sink) { chart::WriteGreyPng(sink, name, picture); }));
}

// The picture's frames as the command's animated GIF file of the lens view, each shown for delay
// centiseconds: see Encoded.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_view_gif(const char* name, int delay) {
  return Answer(Encoded([name, delay](chart::Sink& sink) { chart::WriteLensViewGif(sink, name, Frames(), delay); }));
}

// Starts streaming the file (file: "chart", the uncompressed TIFF, or "pdf") of the chart of the
// entries (see RequestOf) from the plan Create made of them, painted again band by band: nothing
// is read or planned again. largest_download: where the page gathers the file to download it
// whole, the most it may hold (past it the stream is refused, web::PdfDownloadRefusal); 0 where it
// goes into a file. The answer: {"ok": true} or a refusal.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_stream_begin(const char* entries, const char* file, double largest_download) {
  stream.reset();
  try {
    stream = std::make_unique<Stream>(RunOf(entries), file);
    stream->largest_download = static_cast<std::uint64_t>(largest_download);
    return Answer({{"ok", true}});
  } catch (const std::exception& e) {
    return Answer(StreamRefusal(e));
  }
}

// The next piece of the streamed file: {"ok": true, "at": its address in the engine's memory,
// "bytes": its length}, valid until the next call; "bytes" 0 once the file is whole (the stream
// then ends). Or a refusal, which ends it too.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_stream_next() {
  if (!stream) return Answer(Refusal("No chart is being saved"));
  try {
    const std::span<const std::uint8_t> piece = stream->Next();
    stream->given += piece.size();
    if (stream->largest_download != 0 && stream->given > stream->largest_download) {
      const std::uint64_t largest = stream->largest_download;
      stream.reset();
      return Answer(web::PdfDownloadRefusal(largest));
    }
    if (piece.empty()) stream.reset();
    return Answer({{"ok", true}, {"at", reinterpret_cast<std::uintptr_t>(piece.data())}, {"bytes", piece.size()}});
  } catch (const std::exception& e) {
    return Answer(StreamRefusal(e));
  }
}

// entries: the page's entries as they stand (see RequestOf), with "strips" where the count was
// typed. The answer: {"strips": the count the chart takes where none is typed (from the height,
// the strip height and the orientation), or absent where it was typed or cannot be told; "range":
// the range's first and last LPI as texts, or [] where the entries do not give one}, as the window
// updates them while one types.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_fields(const char* entries) {
  json answer = json::object();
  chart::ChartRequest r;
  try {
    r = RequestOf(entries);
    if (!r.strips) answer["strips"] = chart::DerivedStripCount(r);
  } catch (const std::exception&) {
  }
  try {
    const chart::ChartFieldTexts t = chart::DrawnTexts(r);
    answer["range"] = RangeTexts(app::RangeForFields(t.dpi, t.lpi, t.strips, t.step));
  } catch (const std::exception&) {
    answer["range"] = json::array();
  }
  return Answer(answer);
}

}  // extern "C"
