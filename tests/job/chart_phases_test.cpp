// The chart job called in the process: its phases into memory sinks against the files the whole
// job writes, the plan's checks, the abort, the report and the PNG writer.
#include "job/chart_job.h"
#include "job/chart_run.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "pictures/preview.h"
#include "drawing/renderer.h"
#include "files/chart_file_pieces.h"
#include "files/png_file.h"
#include "job/chart_plan.h"
#include "job/job_sinks.h"
#include "job/page_source.h"
#include "core/errors.h"
#include "message_of.h"
#include "temp_folder.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

// A chart of 6 x 4 cm at 300 DPI: small enough to make many times, with every kind of element.
ChartJob SmallJob() {
  ChartJob job;
  job.texts = {"6", "4", "300", "75", "8", "0.1"};
  job.parameters = ReadChartParameters(job.texts);
  job.view_lpi = 75;
  return job;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The TIFF DateTime ("YYYY:MM:DD HH:MM:SS") blanked: two jobs a second apart differ only there.
std::string WithoutDateTime(std::string bytes) {
  const auto digits = [&](std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i)
      if (!std::isdigit(static_cast<unsigned char>(bytes[i]))) return false;
    return true;
  };
  for (std::size_t i = 0; i + 19 <= bytes.size(); ++i)
    if (digits(i, 4) && bytes[i + 4] == ':' && digits(i + 5, 2) && bytes[i + 7] == ':' && digits(i + 8, 2) &&
        bytes[i + 10] == ' ' && digits(i + 11, 2) && bytes[i + 13] == ':' && digits(i + 14, 2) &&
        bytes[i + 16] == ':' && digits(i + 17, 2))
      bytes.replace(i, 19, 19, '#');
  return bytes;
}

// The phases one by one, every output kept in memory.
std::map<OutputKind, std::string> RunInMemory(ChartJob job) {
  for (const auto& [output, file] : OutputsOf(job)) const_cast<OutputTarget*>(file)->in_memory = true;
  const ChartPlan plan = PlanChart(job);
  JobSinks sinks(plan.job);
  const Raster drawn = DrawChart(plan);
  PageSource page(drawn);
  const JobSummary summary = WriteOutputs(plan, page, sinks);
  CommitOutputs(sinks, {}, summary);
  std::map<OutputKind, std::string> bytes;
  for (const auto& [output, file] : OutputsOf(plan.job)) bytes[output] = sinks.Memory(output)->Bytes();
  return bytes;
}

class ChartPhases : public TempFolderTest {
protected:
  // The job with every output, as files in the test's folder.
  ChartJob WithEveryOutput(ChartJob job, const std::string& view_name) {
    job.chart = {PathOf("chart.tiff"), "-o"};
    job.preview = OutputTarget{PathOf("preview.png"), "--preview"};
    job.view = OutputTarget{PathOf(view_name), "--view"};
    const bool gif = view_name.size() > 4 && (view_name.ends_with(".gif") || view_name.ends_with(".GIF"));
    job.view_form = gif ? LensViewForm::Frames : LensViewForm::Sheet;
    job.report = OutputTarget{PathOf("report.json"), "--report"};
    return job;
  }
};

// Memory sinks hold the very bytes of the files, for every writer: plain and compressed charts,
// upright and turned, per-axis DPI, a caption, the preview (one-bit and grey), both lens views and
// the report. The job paints its page band by band; the phases here write a page drawn whole.
TEST_F(ChartPhases, OutputsInMemoryAreTheFilesBytes) {
  struct Case {
    const char* name;
    Orientation orientation;
    Compression compression;
    std::int32_t along_dpi;
    bool caption;
    const char* view;
    bool grey = false;
  } cases[] = {
      {"upright", Orientation::Vertical, Compression::None, 0, false, "view.png"},
      {"turned, per axis", Orientation::Horizontal, Compression::None, 150, false, "view.gif"},
      {"deflate, caption", Orientation::Vertical, Compression::Deflate, 0, true, "view.png"},
      {"g4, turned", Orientation::Horizontal, Compression::G4, 0, false, "view.GIF"},
      {"grey preview, turned", Orientation::Horizontal, Compression::None, 0, false, "view.png", true},
  };
  for (const Case& c : cases) {
    ChartJob job = SmallJob();
    job.orientation = c.orientation;
    job.compression = c.compression;
    job.along_dpi = c.along_dpi;
    job.preview_grey = c.grey;
    if (c.caption) job.caption = CaptionFacts{"300", 750000, 1000, kStripHeight, "6", "4", Orientation::Vertical, "2026-12-13", "9.0"};
    job = WithEveryOutput(job, c.view);
    RunChartJob(job);
    const std::map<OutputKind, std::string> memory = RunInMemory(job);
    ASSERT_EQ(memory.size(), 4u) << c.name;
    for (const auto& [output, file] : OutputsOf(job)) {
      const std::string on_disk = ReadFile(file->path);
      EXPECT_FALSE(on_disk.empty()) << c.name << ": " << file->name;
      EXPECT_EQ(WithoutDateTime(memory.at(output)), WithoutDateTime(on_disk)) << c.name << ": " << file->name;
    }
  }
}

// The run tells what it makes from its plan, before anything is written: the file's size turned
// as written and the resolution per axis; the writing adds the warnings. A run over a page the
// front end holds (the window's Save) writes the very chart file the planned run writes.
TEST_F(ChartPhases, TheRunTellsItsPlanAndAHeldPageWritesTheSameFile) {
  ChartJob job = SmallJob();
  job.texts.strips = "12";
  job.parameters = ReadChartParameters(job.texts);  // 12 strips of 0.5 cm on 4 cm: 4 fall below
  job.orientation = Orientation::Horizontal;
  job.along_dpi = 150;
  job.chart = {"chart.tiff", "-o", true};
  ChartRun run(job);
  EXPECT_EQ(run.Summary().file_width, run.Page().Height());
  EXPECT_EQ(run.Summary().file_height, run.Page().Width());
  EXPECT_EQ(run.Summary().resolution.across, 300);
  EXPECT_EQ(run.Summary().resolution.along, 150);
  EXPECT_EQ(run.Plan().file_bytes, ChartFileBytes(*run.Plan().chart_file));
  run.Open();
  run.Write();
  EXPECT_FALSE(run.Summary().warnings.empty());
  const std::string planned = run.Memory(OutputKind::Chart)->Bytes();
  EXPECT_EQ(planned.size(), run.Plan().file_bytes);

  const Raster page = DrawChart(run.Plan());
  ChartRun held(job, page);
  EXPECT_EQ(held.Summary().file_width, run.Summary().file_width);
  EXPECT_EQ(held.Summary().file_height, run.Summary().file_height);
  held.Open();
  held.Write();
  held.Commit();
  EXPECT_EQ(WithoutDateTime(held.Memory(OutputKind::Chart)->Bytes()), WithoutDateTime(planned));
}

// An output left out of the run's opening is neither made nor written: the page opens the chart
// and the report in one worker and makes the pictures in another.
TEST_F(ChartPhases, ARunOpensOnlyTheOutputsListed) {
  ChartJob job = WithEveryOutput(SmallJob(), "view.png");
  ChartRun run(job);
  run.Open({OutputKind::Chart, OutputKind::Report});
  run.Write();
  run.Commit();
  EXPECT_TRUE(fs::exists(PathOf("chart.tiff")));
  EXPECT_TRUE(fs::exists(PathOf("report.json")));
  EXPECT_FALSE(fs::exists(PathOf("preview.png")));
  EXPECT_FALSE(fs::exists(PathOf("view.png")));
}

// The plan only looks at paths, and an output kept in memory has none: a path that names no
// folder is refused for a file and taken for memory, where it only names the output in messages.
TEST_F(ChartPhases, ThePlanLooksAtNoPathOfAnOutputInMemory) {
  ChartJob job = SmallJob();
  job.chart = {PathOf("no folder/chart.tiff"), "-o"};
  try {
    PlanChart(job);
    ADD_FAILURE() << "a chart into a missing folder was planned";
  } catch (const JobError& e) {
    EXPECT_EQ(e.kind(), JobError::Kind::CannotCreate);
    EXPECT_EQ(e.output(), OutputKind::Chart);
  }
  job.chart.in_memory = true;
  job.report = OutputTarget{job.chart.path, "--report", true};  // the same name twice clashes in no folder
  EXPECT_NO_THROW(PlanChart(job));
  EXPECT_FALSE(fs::exists(PathOf("no folder")));
}

// A chart for lenses across the sheet is written turned, each file row a page column: its size is
// checked as the file holds it. Near 4 GiB, rounding each row up to whole bytes decides: the first
// page fits turned though not upright, the second only upright.
TEST_F(ChartPhases, AHorizontalChartsFileIsCheckedAtItsTurnedSize) {
  struct Case {
    const char* width;
    const char* height;
    const char* message;
  } cases[] = {
      {"91.82", "93.55", "no error"},  // 183640 x 187100 pixels in the file: 4294880802 bytes
      {"91.39", "93.99", "The chart is too large for a TIFF file: its pixel data pass 4 GiB"},
  };
  for (const Case& c : cases) {
    ChartJob job;
    job.texts = {c.height, c.width, "5080", "75", "100", "0.1"};  // the sheet turned
    job.parameters = ReadChartParameters(job.texts);
    job.orientation = Orientation::Horizontal;
    job.chart.in_memory = true;
    EXPECT_EQ(MessageOf([&] { PlanChart(job); }), c.message) << c.width << " x " << c.height;
  }
}

// The window's plan checks only what comes before its page is sized, and draws what the job's plan
// refuses; an error before the page is sized leaves the page as it was, one after it leaves it
// empty. Every page is the one the seven entries of DrawTestChart draw.
TEST(PagePlan, DrawsAsTheWindowDoes) {
  struct Case {
    ChartFieldTexts texts;
    const char* message;  // of DrawPage's error, or "no error"
    const char* planned;  // what PlanChart says of the same job
    bool kept;            // the page as it was
  } cases[] = {
      {{"6", "4", "300", "75", "8", "0.1"}, "no error", "no error", false},
      {{"6", "4", "300", "75", "8", "-50"}, "no error",
       "Strip 8 of 8 would have an LPI of -75: every strip's LPI must be above 0", false},
      {{"0.0001", "4", "300", "75", "8", "0.1"}, "no error",
       "The chart has no pixels (width or height 0): there is nothing to save", false},
      {{"0", "4", "300", "75", "8", "0.1"}, "Floating point division by zero", "Floating point division by zero", true},
      {{"6", "4", "2000000", "75", "8", "0.1"},
       "Text 266667 pixels high is larger than the font engine can draw (16384 at most): the largest DPI that works is "
       "122885",
       "Text 266667 pixels high is larger than the font engine can draw (16384 at most): the largest DPI that works is "
       "122885",
       true},
      {{"6", "4", "0", "75", "8", "0.1"}, "Invalid floating point operation", "Invalid floating point operation", false},
      {{"6", "4", "300", "75", "8", "900000000000000"}, "Invalid floating point operation",
       "Invalid floating point operation", false},
  };
  for (const Case& c : cases) {
    ChartJob job;
    job.texts = c.texts;
    job.parameters = ReadChartParameters(c.texts);
    job.chart.in_memory = true;
    EXPECT_EQ(MessageOf([&] { PlanChart(job); }), c.planned) << c.texts.width << " " << c.texts.step;
    Raster page(7, 5), expected(7, 5);
    page.Fill();
    expected.Fill();
    const ChartParameters& p = job.parameters;
    EXPECT_EQ(MessageOf([&] { DrawPage(PlanPage(job), page); }), c.message) << c.texts.width << " " << c.texts.step;
    (void)MessageOf([&] {
      DrawTestChart(p.Dpi, p.StripCount, expected, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep);
    });
    EXPECT_EQ(page.Width() == 7 && page.Height() == 5, c.kept) << c.texts.width << " " << c.texts.step;
    if (c.message != std::string("no error") && !c.kept) {
      EXPECT_EQ(page.Width() * page.Height(), 0) << c.texts.width << " " << c.texts.step;
    }
    ASSERT_EQ(page.Width(), expected.Width()) << c.texts.width << " " << c.texts.step;
    ASSERT_EQ(page.Height(), expected.Height()) << c.texts.width << " " << c.texts.step;
    for (std::int64_t y = 0; y < page.Height(); ++y)
      ASSERT_EQ(std::memcmp(page.Row(y), expected.Row(y), page.RowBytes()), 0) << c.texts.width << " row " << y;
  }
}

// Until the commit the destinations are untouched, and an abort leaves them so with no temporary
// file behind; the commit puts every file in place at once.
TEST_F(ChartPhases, AbortLeavesEveryFileAsItWasAndCommitReplacesThemAll) {
  ChartJob job = WithEveryOutput(SmallJob(), "view.png");
  for (const auto& [output, file] : OutputsOf(job)) std::ofstream(file->path) << "old";
  const auto folder_holds = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_)) files[entry.path().filename()] = ReadFile(entry.path());
    return files;
  };
  const auto before = folder_holds();
  const ChartPlan plan = PlanChart(job);
  const Raster drawn = DrawChart(plan);
  PageSource page(drawn);
  {
    JobSinks sinks(plan.job);
    WriteOutputs(plan, page, sinks);
    EXPECT_EQ(folder_holds().size(), 8u) << "a temporary file beside each destination";
    sinks.Abort();
    EXPECT_EQ(folder_holds(), before);
  }
  EXPECT_EQ(folder_holds(), before);
  {
    JobSinks sinks(plan.job);
    WriteOutputs(plan, page, sinks);
  }
  EXPECT_EQ(folder_holds(), before) << "a job left without its commit is aborted";
  JobSinks sinks(plan.job);
  CommitOutputs(sinks, {}, WriteOutputs(plan, page, sinks));
  const auto after = folder_holds();
  ASSERT_EQ(after.size(), 4u);
  for (const auto& [name, bytes] : after) EXPECT_NE(bytes, "old") << name;
}

// The report describes the chart the job made: its file's size, every strip asked for, the
// warnings the job gives, and the layout it painted.
TEST_F(ChartPhases, TheReportDescribesTheChartMade) {
  ChartJob job = SmallJob();
  job.texts.strips = "12";
  job.parameters = ReadChartParameters(job.texts);  // 12 strips of 0.5 cm on 4 cm: 4 fall below
  job.orientation = Orientation::Horizontal;
  job.chart = {"chart.tiff", "-o", true};
  job.report = OutputTarget{"report.json", "--report", true};
  const ChartPlan plan = PlanChart(job);
  JobSinks sinks(plan.job);
  const Raster drawn = DrawChart(plan);
  PageSource page(drawn);
  const JobSummary summary = WriteOutputs(plan, page, sinks);
  const nlohmann::json report = nlohmann::json::parse(sinks.Memory(OutputKind::Report)->Bytes());
  EXPECT_EQ(report["chart"]["orientation"], "horizontal");
  EXPECT_EQ(report["chart"]["file_width"], drawn.Height());
  EXPECT_EQ(report["chart"]["file_height"], drawn.Width());
  EXPECT_EQ(report["strips"].size(), 12u);
  EXPECT_EQ(report["warnings"], summary.warnings);
  ASSERT_FALSE(summary.warnings.empty());
  EXPECT_EQ(report["layout"].size(), LayoutElements(plan.layout).size());
  EXPECT_EQ(report["entries"]["strips"], "12");
}

// What a sink in memory took is handed out once, whole, also where a writer asked for a file.
TEST(MemorySink, TakeHandsOutEverythingWrittenOnce) {
  for (const bool seeking : {false, true}) {
    MemorySink sink;
    sink.Write("II*", 3);
    if (seeking) {
      ASSERT_GE(sink.SeekableDescriptor(), 0);
      WriteAll(sink.SeekableDescriptor(), "\0rows", 5);
    } else {
      sink.Write("\0rows", 5);
    }
    EXPECT_EQ(sink.Take(), std::string("II*\0rows", 8)) << seeking;
    EXPECT_EQ(sink.Bytes(), "") << seeking;
    EXPECT_EQ(sink.Take(), "") << seeking;
  }
}

// A PNG in memory read back by libpng: the preview's size and every pixel, black 0.
TEST(PngWriter, WritesThePreviewsPixels) {
  Raster preview(37, 5);
  preview.Fill();
  for (std::int64_t x = 0; x < preview.Width(); x += 3) preview.SetPixel(x, x % 5, Colour::Black);
  MemorySink sink;
  WritePreviewPng(sink, "preview.png", preview);
  const std::string bytes = sink.Bytes();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(image.width, 37u);
  EXPECT_EQ(image.height, 5u);
  image.format = PNG_FORMAT_GRAY;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  for (std::int64_t y = 0; y < 5; ++y)
    for (std::int64_t x = 0; x < 37; ++x)
      EXPECT_EQ(static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * 37 + x)]),
                preview.Pixel(x, y) == Colour::Black ? 0 : 255)
          << x << ", " << y;
}

}  // namespace
}  // namespace chart
