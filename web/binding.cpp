// The page's way into the engine. The page hands over the command's options as the entries give
// them; the chart job runs exactly as the command's does, its files kept in the engine's memory,
// from where the page's worker copies them out. Where the browser can write
// into a file the user chose, the chart is not kept: Save streams it, a piece at a time, painted
// band by band again from the same options. The PDF is made only when saved, streamed alike, or
// gathered a piece at a time by the worker where the browser can only download it. Answers are
// JSON texts.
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

#include "command_job.h"
#include "drawing/text.h"
#include "fields.h"
#include "files/chart_file_pieces.h"
#include "files/gif_file.h"
#include "files/pdf_file.h"
#include "files/png_file.h"
#include "files/sink.h"
#include "job/chart_job.h"
#include "job/chart_run.h"
#include "job/chart_plan.h"
#include "job/job_sinks.h"
#include "job/page_source.h"
#include "core/errors.h"
#include "page_options.h"
#include "page_refusal.h"
#include "parameters/number_text.h"
#include "pictures/lens_view.h"
#include "render_options.h"

namespace web {

app::Options OptionsOf(const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{"pitchgrid-render"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  return app::ParseArguments(static_cast<int>(argv.size()), argv.data());
}

}  // namespace web

namespace {

using nlohmann::json;
using web::OptionsOf;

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
  const chart::GreyImage views = chart::MakeLensView(*page.Rows(true), chart::ResolutionOf(job), job.view_lpi);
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

// The job's phases with every file of the part kept in memory: the lens view is left out of the
// outputs written as the command writes them and made here in both of the page's forms.
// The bytes of the uncompressed chart file the plan makes.
std::uint64_t ChartFileBytes(const chart::ChartPlan& plan) {
  const chart::ChartFileSize& file = *plan.chart_file;
  return chart::ChartFileHeader(file).size() + static_cast<std::uint64_t>(file.Height()) * ((static_cast<std::uint64_t>(file.Width()) + 7) / 8);
}

// A chart the page must hold whole to save, larger than the browser's largest download: thrown
// once planned, before anything is painted.
struct TooLargeToDownload {
  std::uint64_t bytes;
};

chart::JobSummary RunInMemory(chart::ChartJob job, Part part, std::uint64_t largest_download) {
  for (chart::OutputTarget* file : {&job.chart, job.preview ? &*job.preview : nullptr,
                                    job.view ? &*job.view : nullptr, job.report ? &*job.report : nullptr})
    if (file) file->in_memory = true;
  const chart::ChartPlan plan = chart::PlanChart(job);
  if (!job.chart.dropped && job.compression == chart::Compression::None && ChartFileBytes(plan) > largest_download)
    throw TooLargeToDownload{ChartFileBytes(plan)};
  chart::JobSummary summary;
  summary.range = plan.range;
  chart::PageSource page(plan.layout);
  if (part != Part::Pictures) {
    chart::ChartJob without_view = plan.job;
    without_view.view.reset();
    without_view.preview.reset();
    chart::JobSinks sinks(without_view);
    if (chart::MemorySink* chart = sinks.Memory(chart::OutputKind::Chart); chart && job.compression == chart::Compression::None)
      chart->Reserve(ChartFileBytes(plan));
    Progress(chart::JobStage::Checked, 0, summary);
    summary = chart::WriteOutputs(plan, page, sinks, Progress);
    const std::pair<chart::OutputKind, const char*> named[] = {{chart::OutputKind::Chart, "chart"},
                                                               {chart::OutputKind::Report, "report"}};
    for (const auto& [output, name] : named)
      if (chart::MemorySink* memory = sinks.Memory(output)) Keep(name, memory->Take());
  }
  if (part == Part::Pictures && plan.job.preview) {
    chart::MemorySink preview;
    chart::WritePreviewOutput(plan.job, page, preview);
    Keep("preview", preview.Take());
  }
  if (part == Part::Pictures && plan.job.view && plan.lens) WriteLensViews(plan, page);
  const bool horizontal = job.orientation == chart::Orientation::Horizontal;
  summary.file_width = horizontal ? page.Height() : page.Width();
  summary.file_height = horizontal ? page.Width() : page.Height();
  summary.resolution = chart::ResolutionOf(job);
  return summary;
}

// Runs the job's part, its files kept in memory (made: see MadeFile). chart_later: an
// uncompressed chart is not kept but streamed on Save ("streamed"); libtiff goes back in its
// file, so a compressed one is kept to be saved whole. Otherwise an uncompressed chart past
// largest_download bytes is refused before it is painted.
json Create(const std::vector<std::string>& arguments, bool chart_later, Part part, std::uint64_t largest_download) {
  app::Options o;
  made.clear();
  try {
    o = OptionsOf(arguments);
    chart::ChartJob job = app::JobOf(o);
    const bool streamed = chart_later && job.compression == chart::Compression::None;
    job.chart.dropped = streamed;
    const chart::JobSummary done = RunInMemory(job, part, largest_download);
    json files = json::object();
    for (const MadeFile& file : made) {
      files[file.name] = {reinterpret_cast<std::uintptr_t>(file.bytes.data()), file.bytes.size()};
      if (file.width > 0) files[file.name].insert(files[file.name].end(), {file.width, file.height});
      if (file.delay > 0) files[file.name].push_back(file.delay);
    }
    return {{"ok", true},
            {"streamed", streamed},
            {"files", files},
            {"name", app::ProposedName(o, chart::ResolutionOf(job))},
            {"width", done.file_width},
            {"height", done.file_height},
            {"dpi", chart::ResolutionText(done.resolution, job.orientation)},
            {"range", RangeTexts(done.range)},
            {"strips", job.parameters.StripCount},
            {"viewLpi", chart::DecimalText(job.view_lpi)},
            {"warnings", done.warnings}};
  } catch (const TooLargeToDownload& large) {
    made.clear();
    return web::DownloadRefusal(large.bytes, largest_download);
  } catch (const std::exception& e) {
    made.clear();
    return web::PageRefusal(e, o);
  }
}

// Each piece streamed costs a message each way and a write the browser confirms: pieces this large
// keep that cost small beside the writing, and are still small beside the engine's memory.
constexpr std::size_t kStreamPieceBytes = std::size_t{4} << 20;

// A file being streamed, the TIFF or the PDF the job writes: its plan, the page painted band by
// band from the plan's layout, and the file's pieces. Members are made in this order, each
// reading the one before.
struct Stream {
  explicit Stream(const chart::ChartJob& job)
      : plan(chart::PlanChart(job)), page(plan.layout), rows(chart::FileRowsOf(plan.job, page)) {
    const chart::FileProgress progress = [](int percent) { EM_ASM({ Module.onProgress($0); }, percent); };
    if (plan.job.pdf) {
      pdf = std::make_unique<chart::PdfFilePieces>(*rows, *plan.pdf_file, chart::PdfFactsOf(plan.job), progress);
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

  chart::ChartPlan plan;
  chart::PageSource page;
  std::unique_ptr<chart::PageRows> rows;
  std::unique_ptr<chart::ChartFilePieces> tiff;  // one of the two
  std::unique_ptr<chart::PdfFilePieces> pdf;
  std::vector<std::uint8_t> gathered;
  std::uint64_t given = 0;            // bytes handed out so far
  std::uint64_t largest_download = 0; // where the file is downloaded whole, the most it may be
};
std::unique_ptr<Stream> stream;
app::Options stream_options;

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
  if (picture.pixels.empty()) return web::PageRefusal(std::bad_alloc(), app::Options{});
  try {
    chart::MemorySink sink;
    write(sink);
    encoded = sink.Bytes();
    return {{"ok", true}, {"at", reinterpret_cast<std::uintptr_t>(encoded.data())}, {"bytes", encoded.size()}};
  } catch (const std::exception& e) {
    return web::PageRefusal(e, app::Options{});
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

// Refusals while streaming end the stream; the options stay for the hint.
json StreamRefusal(const std::exception& e) {
  stream.reset();
  return web::PageRefusal(e, stream_options);
}

}  // namespace

extern "C" {

// The face the page carries, written into the in-memory file system before the first chart.
EMSCRIPTEN_KEEPALIVE void pitchgrid_use_font(const char* path) { chart::UseChartFontFile(path); }

// request: a JSON array of the command's arguments; chart_later: see Create; part: see Part
// (the warnings come with the files but the lens view); largest_download: see Create. The
// answer: {"ok": true, "streamed", "files": {"chart", "preview", "view", "report": [address,
// length] of each file made, valid until the next call; "panels": [address, length, width,
// height] of the panels' grey pixels}, "name", "width", "height", "dpi", "range", "strips",
// "viewLpi", "warnings"} or a refusal (web::PageRefusal).
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_create(const char* request, int chart_later, int part, double largest_download) {
  try {
    return Answer(Create(json::parse(request).get<std::vector<std::string>>(), chart_later != 0, static_cast<Part>(part),
                         static_cast<std::uint64_t>(largest_download)));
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

// Starts streaming the file of the command's arguments (a JSON array), checked and planned as
// Create did: the PDF where they give --pdf (and no -o), else the uncompressed chart.
// largest_download: where the page gathers the file to download it whole, the most it may hold
// (past it the stream is refused, web::PdfDownloadRefusal); 0 where it goes into a file. The
// answer: {"ok": true} or a refusal.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_stream_begin(const char* request, double largest_download) {
  stream.reset();
  stream_options = app::Options{};
  try {
    stream_options = OptionsOf(json::parse(request).get<std::vector<std::string>>());
    chart::ChartJob job = app::JobOf(stream_options);
    job.chart.in_memory = true;
    if (job.pdf) {
      job.pdf->in_memory = true;
      job.compression = chart::Compression::None;  // the TIFF's; the PDF is compressed as it always is
    }
    stream = std::make_unique<Stream>(job);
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

// request: a JSON array of the command's arguments for the entries as they stand, with --strips
// where the strip count was typed. The answer: {"strips": the count the command takes without
// --strips (from the height, the strip height and the orientation), or absent where it was given
// or cannot be told; "range": the range's first and last LPI as texts, or [] where the entries do
// not give one}, as the window updates them while one types.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_fields(const char* request) {
  json answer = json::object();
  app::Options o;
  try {
    o = OptionsOf(json::parse(request).get<std::vector<std::string>>());
    if (!o.strips) {
      o.drawn.strips = app::DerivedStripCount(o);
      answer["strips"] = o.drawn.strips;
    }
  } catch (const std::exception&) {
  }
  try {
    answer["range"] = RangeTexts(app::RangeForFields(o.drawn.dpi, o.drawn.lpi, o.drawn.strips, o.drawn.step));
  } catch (const std::exception&) {
    answer["range"] = json::array();
  }
  return Answer(answer);
}

}  // extern "C"
