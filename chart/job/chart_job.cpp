#include "job/chart_job.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "drawing/preview.h"
#include "files/atomic_file.h"
#include "parameters/errors.h"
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
#include "measurement/lens_view.h"
#include "measurement/strip_measure.h"

namespace chart {
namespace {

bool Horizontal(const ChartJob& job) { return job.orientation == Orientation::Horizontal; }

// The preview shows the file as written: for lenses across the sheet, turned with it.
Raster PreviewOfFile(PageSource& page, const ChartJob& job) {
  const Resolution dpi = ResolutionOf(job);
  Raster preview = MakePreview(*page.Rows(), dpi);
  if (!Horizontal(job)) return preview;
  TurnedRows rows(preview);
  Raster turned(rows.Width(), rows.Height());
  for (std::int64_t y = 0; y < rows.Height(); ++y) std::memcpy(turned.Row(y), rows.Row(y), rows.RowBytes());
  return turned;
}

// The preview as a PNG picture: one-bit, black wherever any page pixel is, or averaged to greys.
void WritePreview(Sink& sink, const std::string& path, PageSource& page, const ChartJob& job) {
  if (!job.preview_grey) {
    WritePreviewPng(sink, path, PreviewOfFile(page, job));
    return;
  }
  const GreyImage preview = MakeGreyPreview(*page.Rows(), ResolutionOf(job));
  if (Horizontal(job)) WriteGreyPng(sink, path, TurnedQuarter(preview));
  else WriteGreyPng(sink, path, preview);
}

// The rows the file holds, upright or turned, through Tagwright's header or through libtiff.
void WriteChartTo(Sink& sink, const ChartJob& job, const CheckedChartFile& file, PageSource& page,
                  const SaveProgress& progress) {
  const std::unique_ptr<PageRows> rows = FileRowsOf(job, page);
  if (const auto* plain = std::get_if<ChartFileSize>(&file)) WriteChart(sink, *rows, *plain, progress);
  else if (const auto* compressed = std::get_if<CompressedChartSize>(&file))
    WriteCompressedChart(sink, job.chart.path, *rows, *compressed, job.compression, progress);
}

void WriteLensView(Sink& sink, const std::string& path, const LensViewLayout& lens, PageSource& page) {
  const std::vector<GreyImage> pictures = MakeLensViewPictures(*page.Rows(true), lens);
  if (lens.form == LensViewForm::Frames) WriteLensViewGif(sink, path, pictures);
  else WriteGreyPng(sink, path, pictures.front());
}

void WriteReport(Sink& sink, const ChartJob& job, const ChartLayout& layout, const PageSource& page,
                 const ChartMeasure& measure, const std::vector<std::string>& warnings) {
  const bool horizontal = Horizontal(job);
  const std::string text =
      ChartReport({job.texts, job.parameters, layout, measure, job.orientation,
                   horizontal ? page.Height() : page.Width(), horizontal ? page.Width() : page.Height(), warnings});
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

JobSummary PlannedSummary(const ChartPlan& plan) {
  JobSummary summary;
  summary.range = plan.range;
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

std::vector<std::pair<OutputKind, const OutputTarget*>> OutputsOf(const ChartJob& job) {
  std::vector<std::pair<OutputKind, const OutputTarget*>> outputs;
  if (job.write_chart) outputs.emplace_back(OutputKind::Chart, &job.chart);
  if (job.pdf) outputs.emplace_back(OutputKind::Pdf, &*job.pdf);
  if (job.preview) outputs.emplace_back(OutputKind::Preview, &*job.preview);
  if (job.view) outputs.emplace_back(OutputKind::View, &*job.view);
  if (job.report) outputs.emplace_back(OutputKind::Report, &*job.report);
  return outputs;
}

Resolution ResolutionOf(const ChartJob& job) {
  const std::int32_t across = job.parameters.Dpi;
  return {across, job.along_dpi != 0 ? job.along_dpi : across};
}

void WriteLensViewOutput(const ChartPlan& plan, PageSource& page, Sink& sink) {
  const OutputTarget& target = *plan.job.view;
  Writing(target, [&] { WriteLensView(sink, target.path, *plan.lens, page); });
}

void WritePreviewOutput(const ChartJob& job, PageSource& page, Sink& sink) {
  Writing(*job.preview, [&] { WritePreview(sink, job.preview->path, page, job); });
}

std::unique_ptr<PageRows> FileRowsOf(const ChartJob& job, PageSource& page) {
  return Horizontal(job) ? page.Turned() : page.Rows();
}

void WriteChartOutput(const ChartJob& job, const CheckedChartFile& file, PageSource& page, Sink& sink,
                      const SaveProgress& progress) {
  Writing(job.chart, [&] { WriteChartTo(sink, job, file, page, progress); });
}

void WritePdfOutput(const ChartJob& job, const PdfChartSize& size, PageSource& page, Sink& sink,
                    const SaveProgress& progress) {
  Writing(*job.pdf, [&] {
    const std::unique_ptr<PageRows> rows = FileRowsOf(job, page);
    WritePdfChart(sink, *rows, size, PdfFactsOf(job), progress);
  });
}

void SaveChart(const ChartJob& job, const Raster& page, const SaveProgress& progress) {
  const CheckedChartFile file = CheckChartFileOf(job, page.Width(), page.Height());
  JobSinks sinks(job);
  PageSource source(page);
  WriteChartOutput(job, file, source, *sinks.Of(OutputKind::Chart), progress);
  CommitOutputs(sinks, {}, {});
}

JobSummary WriteOutputs(const ChartPlan& plan, const Raster& page, JobSinks& sinks, const JobProgress& progress) {
  PageSource source(page);
  return WriteOutputs(plan, source, sinks, progress);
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
  SaveProgress saving;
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
  if (Sink* sink = sinks.Of(OutputKind::Preview)) WritePreviewOutput(job, page, *sink);
  if (Sink* sink = sinks.Of(OutputKind::View)) WriteLensViewOutput(plan, page, *sink);
  if (Sink* sink = sinks.Of(OutputKind::Report))
    Writing(*job.report, [&] { WriteReport(*sink, job, plan.layout, page, measure, summary.warnings); });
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

JobSummary RunChartJob(const ChartJob& job, const JobProgress& progress) {
  const ChartPlan plan = PlanChart(job);
  // The system may still refuse to create a file the checks let pass (in /sys, say): the
  // temporary files are made before anything is told, so that refusal comes as the others do.
  JobSinks sinks(plan.job);
  if (progress) progress(JobStage::Checked, 0, PlannedSummary(plan));
  // The page is never held: each output paints the bands it reads from the plan's layout.
  PageSource page(plan.layout);
  JobSummary summary = WriteOutputs(plan, page, sinks, progress);
  CommitOutputs(sinks, progress, summary);
  summary.file_width = Horizontal(job) ? page.Height() : page.Width();
  summary.file_height = Horizontal(job) ? page.Width() : page.Height();
  summary.resolution = ResolutionOf(job);
  return summary;
}

}  // namespace chart
