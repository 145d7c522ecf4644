#include "job/chart_run.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures/preview.h"
#include "files/atomic_file.h"
#include "core/errors.h"
#include "files/buffered_writer.h"
#include "files/chart_file.h"
#include "files/gif_file.h"
#include "parameters/chart_date.h"
#include "files/png_file.h"
#include "job/chart_plan.h"
#include "job/chart_report.h"
#include "job/chart_warnings.h"
#include "job/job_sinks.h"
#include "job/page_source.h"
#include "pictures/lens_view.h"
#include "measurement/strip_measure.h"

namespace chart {
namespace {

bool Horizontal(const ChartJob& job) { return job.orientation == Orientation::Horizontal; }

// The preview shows the file as written: for lenses across the sheet, turned with it.
Raster PreviewOfFile(PageSource& page, const ChartJob& job, const Resolution& dpi) {
  Raster preview = MakePreview(*page.Rows(), dpi);
  if (!Horizontal(job)) return preview;
  TurnedRows rows(preview);
  Raster turned(rows.Width(), rows.Height());
  for (std::int64_t y = 0; y < rows.Height(); ++y) std::memcpy(turned.Row(y), rows.Row(y), rows.RowBytes());
  return turned;
}

// The preview as a PNG picture: one-bit, black wherever any page pixel is, or averaged to greys.
void WritePreview(Sink& sink, const std::string& path, PageSource& page, const ChartPlan& plan) {
  const ChartJob& job = plan.job;
  if (!job.preview_grey) {
    WritePreviewPng(sink, path, PreviewOfFile(page, job, plan.resolution));
    return;
  }
  const GreyImage preview = MakeGreyPreview(*page.Rows(), plan.resolution);
  if (Horizontal(job)) WriteGreyPng(sink, path, TurnedQuarter(preview));
  else WriteGreyPng(sink, path, preview);
}

// The rows the file holds, upright or turned, through Tagwright's header or through libtiff.
void WriteChartTo(Sink& sink, const ChartJob& job, const CheckedChartFile& file, PageSource& page,
                  const FileProgress& progress) {
  const std::unique_ptr<PageRows> rows = FileRowsOf(job, page);
  if (!file) return;
  if (job.compression == Compression::None) WriteChart(sink, *rows, *file, progress);
  else WriteCompressedChart(sink, job.chart.path, *rows, *file, job.compression, progress);
}

void WriteLensView(Sink& sink, const std::string& path, const LensViewLayout& lens, PageSource& page) {
  const std::vector<GreyImage> pictures = MakeLensViewPictures(*page.Rows(true), lens);
  if (lens.form == LensViewForm::Frames) WriteLensViewGif(sink, path, pictures);
  else WriteGreyPng(sink, path, pictures.front());
}

void WriteReport(Sink& sink, const ChartPlan& plan, const ChartMeasure& measure, const std::vector<std::string>& warnings) {
  const ChartJob& job = plan.job;
  const std::string text = ChartReport({job.texts, job.parameters, plan.layout, measure, job.orientation,
                                        plan.file_width, plan.file_height, warnings});
  BufferedWriter writer(sink);
  writer.Write(text.data(), text.size());
  writer.Flush();
}

// Runs a write of the output: a write error that does not name its file names the output's.
template <typename Write>
void Writing(const OutputTarget& target, Write&& write) {
  try {
    write();
  } catch (const WriteError& e) {
    if (!e.File().empty()) throw;
    const bool standard_output = !target.in_memory && target.path == kStandardOutput;
    throw WriteError(e.Cause(), standard_output ? kStandardOutputName : target.path);
  }
}

// What the run tells before anything is written: all the plan knows.
JobSummary PlannedSummary(const ChartPlan& plan) {
  JobSummary summary;
  summary.range = plan.range;
  summary.file_width = plan.file_width;
  summary.file_height = plan.file_height;
  summary.resolution = plan.resolution;
  return summary;
}

}  // namespace

namespace {

// The chart's date as seconds since 1970: SOURCE_DATE_EPOCH's, or now.
std::int64_t SecondsOf(ChartDate date) {
  return static_cast<std::int64_t>(date.fixed ? ::timegm(&date.time) : std::mktime(&date.time));
}

}  // namespace

PdfFacts PdfFactsOf(const ChartJob& job) {
  const ChartFieldTexts& t = job.texts;
  const std::string orientation = job.orientation == Orientation::Horizontal ? ", lenses across the sheet" : "";
  return {"Pitch test chart: " + t.lpi + " LPI, step " + t.step + ", " + ResolutionText(ResolutionOf(job), job.orientation) +
              " DPI, " + t.width + " x " + t.height + " cm" + orientation,
          job.creator, SecondsOf(DateOfChart())};
}

void WriteLensViewOutput(const ChartPlan& plan, PageSource& page, Sink& sink) {
  const OutputTarget& target = *plan.job.view;
  Writing(target, [&] { WriteLensView(sink, target.path, *plan.lens, page); });
}

void WritePreviewOutput(const ChartPlan& plan, PageSource& page, Sink& sink) {
  const OutputTarget& target = *plan.job.preview;
  Writing(target, [&] { WritePreview(sink, target.path, page, plan); });
}

std::unique_ptr<PageRows> FileRowsOf(const ChartJob& job, PageSource& page) {
  return Horizontal(job) ? page.Turned() : page.Rows();
}

void WriteChartOutput(const ChartJob& job, const CheckedChartFile& file, PageSource& page, Sink& sink,
                      const FileProgress& progress) {
  Writing(job.chart, [&] { WriteChartTo(sink, job, file, page, progress); });
}

void WritePdfOutput(const ChartJob& job, const PdfChartSize& size, PageSource& page, Sink& sink,
                    const FileProgress& progress) {
  Writing(*job.pdf, [&] {
    const std::unique_ptr<PageRows> rows = FileRowsOf(job, page);
    WritePdfChart(sink, *rows, size, PdfFactsOf(job), progress);
  });
}

JobSummary WriteOutputs(const ChartPlan& plan, PageSource& page, JobSinks& sinks, const JobProgress& progress) {
  const ChartJob& job = plan.job;
  JobSummary summary = PlannedSummary(plan);
  // The bar runs once over the files the page is written into: the TIFF, then the PDF, each its
  // share.
  // A chart dropped as it is written (a front end that writes it itself later) is not painted.
  Sink* chart = job.chart.dropped ? nullptr : sinks.Of(OutputKind::Chart);
  Sink* pdf = sinks.Of(OutputKind::Pdf);
  const int files = std::max((chart ? 1 : 0) + (pdf ? 1 : 0), 1);
  int done = 0;
  FileProgress saving;
  if (progress) saving = [&](int percent) { progress(JobStage::Writing, (done * 100 + percent) / files, summary); };
  if (chart) {
    WriteChartOutput(job, plan.chart_file, page, *chart, saving);
    ++done;
  }
  if (pdf) WritePdfOutput(job, *plan.pdf_file, page, *pdf, saving);
  if (progress) progress(JobStage::Written, 100, summary);

  // Measuring costs about what drawing does, so every job measures and warns, report or not.
  const ChartMeasure measure = MeasureStrips(*page.Rows(true), plan.layout);
  summary.warnings = ChartWarnings(plan.layout, measure);
  if (plan.caption_warning) summary.warnings.push_back(*plan.caption_warning);
  if (job.view)
    if (std::optional<std::string> lens_warning = ViewLpiWarning(plan.layout, job.view_lpi))
      summary.warnings.push_back(*lens_warning);
  if (Sink* sink = sinks.Of(OutputKind::Preview)) WritePreviewOutput(plan, page, *sink);
  if (Sink* sink = sinks.Of(OutputKind::View)) WriteLensViewOutput(plan, page, *sink);
  if (Sink* sink = sinks.Of(OutputKind::Report))
    Writing(*job.report, [&] { WriteReport(*sink, plan, measure, summary.warnings); });
  return summary;
}

// The files take their places together, or, on a signal, none of them does. A signal that comes
// meanwhile waits until the caller has heard that all are in place.
void CommitOutputs(JobSinks& sinks, const JobProgress& progress, const JobSummary& summary) {
  sinks.Flush();  // seconds for a large chart, during which a signal still stops the job
  SignalsHeld held;
  sinks.Commit();
  if (progress) progress(JobStage::Committed, 100, summary);
}

namespace {

// The plan of a page a front end holds: its resolution and the file's size; the chart file is
// checked as the run is opened.
ChartPlan HeldPlan(const ChartJob& job, const Raster& page) {
  ChartPlan plan;
  plan.job = job;
  plan.resolution = ResolutionOf(job);
  SetFileSize(plan, page.Width(), page.Height());
  return plan;
}

}  // namespace

ChartRun::ChartRun(const ChartJob& job) : plan_(PlanChart(job)), summary_(PlannedSummary(plan_)) {
  // The page is never held: each output paints the bands it reads from the plan's layout.
  page_.emplace(plan_.layout);
}

ChartRun::ChartRun(const ChartJob& job, const Raster& page)
    : plan_(HeldPlan(job, page)), summary_(PlannedSummary(plan_)), held_(true) {
  page_.emplace(page);
}

std::unique_ptr<ChartRun> ChartRun::Drawn(const ChartJob& job, Raster& page) {
  DrawPage(PlanPage(job), page);
  return std::make_unique<ChartRun>(job, page);
}

void ChartRun::ReadFrom(const Raster& page) { page_.emplace(page); }

void ChartRun::SetChart(const OutputTarget& target) { plan_.job.chart = target; }

void ChartRun::Open(const JobProgress& progress) {
  if (held_) {
    // The page as it is now: a page a Create left empty has no file to give.
    plan_.chart_file = CheckChartFileOf(plan_.job, plan_.resolution, page_->Width(), page_->Height());
    SetFileSize(plan_, page_->Width(), page_->Height());
    summary_ = PlannedSummary(plan_);
  }
  sinks_ = std::make_unique<JobSinks>(plan_.job);
  if (progress) progress(JobStage::Checked, 0, summary_);
}

void ChartRun::Open(const std::vector<OutputKind>& outputs, const JobProgress& progress) {
  ChartJob only = plan_.job;
  const auto keep = [&](OutputKind kind, auto& target) {
    if (std::find(outputs.begin(), outputs.end(), kind) == outputs.end()) target.reset();
  };
  keep(OutputKind::Pdf, only.pdf);
  keep(OutputKind::Preview, only.preview);
  keep(OutputKind::View, only.view);
  keep(OutputKind::Report, only.report);
  only.write_chart = only.write_chart && std::find(outputs.begin(), outputs.end(), OutputKind::Chart) != outputs.end();
  sinks_ = std::make_unique<JobSinks>(only);
  if (progress) progress(JobStage::Checked, 0, summary_);
}

Sink* ChartRun::Of(OutputKind output) { return sinks_ ? sinks_->Of(output) : nullptr; }

MemorySink* ChartRun::Memory(OutputKind output) { return sinks_ ? sinks_->Memory(output) : nullptr; }

JobSinks& ChartRun::Sinks() {
  if (!sinks_) throw std::logic_error("The run's outputs were not opened");
  return *sinks_;
}

void ChartRun::Write(const JobProgress& progress) {
  if (!held_) {
    summary_.warnings = WriteOutputs(plan_, *page_, Sinks(), progress).warnings;
    return;
  }
  FileProgress saving;
  if (progress) saving = [&](int percent) { progress(JobStage::Writing, percent, summary_); };
  if (Sink* chart = Sinks().Of(OutputKind::Chart)) WriteChartOutput(plan_.job, plan_.chart_file, *page_, *chart, saving);
  if (progress) progress(JobStage::Written, 100, summary_);
}

void ChartRun::Commit(const JobProgress& progress) { CommitOutputs(Sinks(), progress, summary_); }

void ChartRun::Abort() {
  if (sinks_) sinks_->Abort();
}

JobSummary RunChartJob(const ChartJob& job, const JobProgress& progress) {
  ChartRun run(job);
  // The system may still refuse to create a file the checks let pass (in /sys, say): the
  // temporary files are made before anything is told, so that refusal comes as the others do.
  run.Open(progress);
  run.Write(progress);
  run.Commit(progress);
  return run.Summary();
}

}  // namespace chart
