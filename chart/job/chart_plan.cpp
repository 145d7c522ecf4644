#include "job/chart_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "pictures/preview.h"
#include "drawing/renderer.h"
#include "files/atomic_file.h"
#include "files/chart_file.h"
#include "files/chart_file_pieces.h"
#include "files/compressed_file.h"
#include "files/gif_file.h"
#include "files/png_file.h"
#include "drawing/caption.h"
#include "job/chart_warnings.h"
#include "job/page_source.h"
#include "core/errors.h"
#include "parameters/chart_date.h"

namespace chart {
namespace {

using Outputs = std::vector<std::pair<OutputKind, const OutputTarget*>>;

bool ToStandardOutput(const OutputTarget& file) { return !file.in_memory && file.path == kStandardOutput; }

// The file's own refusals, checked on the file's size before the page is drawn: a page without
// pixels among them, before anything is printed or created. Such entries may also be ones the
// layout refuses (a DPI of 0); its error comes first, as ever, and laying out costs little. What
// lays out also paints, so nothing need be drawn to find it.
CheckedChartFile CheckChartFileFor(const ChartJob& job, const ChartBasis& basis) {
  const ChartGeometry& g = basis.geometry;
  if (g.PageWidth <= 0 || g.PageHeight <= 0) (void)LayOutFromBasis(basis);
  if (!job.write_chart) return std::nullopt;
  return CheckChartFileOf(job, basis.resolution, g.PageWidth, g.PageHeight);
}

// The PDF's page: the chart file's pixels, turned as the file is.
std::optional<PdfChartSize> CheckPdfFor(const ChartJob& job, const Resolution& dpi, const ChartGeometry& g) {
  if (!job.pdf) return std::nullopt;
  const bool turned = job.orientation == Orientation::Horizontal;
  return CheckPdfChart(turned ? g.PageHeight : g.PageWidth, turned ? g.PageWidth : g.PageHeight, dpi, job.orientation);
}

bool IsStandardOutputFile(const std::string& path) {
  struct stat file, out;
  return ::stat(path.c_str(), &file) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
         file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

// The paths, looked at without writing: outputs kept in memory have none and clash with nothing.
void CheckOutputs(const Outputs& outputs) {
  // The old content of every file but the last to take its place is kept (a hard link) until the
  // last is in place.
  std::size_t last_file = outputs.size();
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (!outputs[i].second->in_memory && !ToStandardOutput(*outputs[i].second)) last_file = i;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [output, file] = outputs[i];
    if (file->in_memory) continue;
    const std::string& name = file->name;
    if (ToStandardOutput(*file)) {
      for (std::size_t j = 0; j < i; ++j)
        if (ToStandardOutput(*outputs[j].second))
          throw JobError(JobError::Kind::BothStandardOutput,
                         outputs[j].second->name + " and " + name + " both name standard output", output,
                         outputs[j].first);
      // The report is text a person may read; the others are pictures.
      if (::isatty(STDOUT_FILENO) && output != OutputKind::Report)
        throw JobError(JobError::Kind::TerminalOutput, "Standard output is a terminal", output, output);
      continue;
    }
    try {
      CheckOutputPath(file->path, i != last_file);
    } catch (const FileError& e) {
      throw JobError::Creating(e, output);
    }
    if (IsStandardOutputFile(file->path))
      throw JobError(JobError::Kind::IsStandardOutputFile,
                     name + " " + file->path + " is the file standard output goes to", output, output);
    for (std::size_t j = 0; j < i; ++j) {
      const OutputTarget& earlier = *outputs[j].second;
      if (!earlier.in_memory && !ToStandardOutput(earlier) && IdentityOf(earlier.path) == IdentityOf(file->path))
        throw JobError(JobError::Kind::SameFile,
                       earlier.name + " and " + name + " name the same file \"" + file->path + "\"", output,
                       outputs[j].first);
    }
  }
}

// What the job holds together must fit the machine's memory: the band of the page being painted
// (never the page), the preview and the lens view. The pictures' sizes go by the page (at 1 DPI
// the preview is 40 times the page each way).
void CheckMemory(const ChartJob& job, const Resolution& dpi, const ChartGeometry& g, const LensViewLayout* lens) {
  // A picture without pixels would be no file at all: refused, as a picture PNG cannot hold is.
  const auto empty = [](OutputKind role, const std::string& message) {
    throw JobError(JobError::Kind::EmptyPicture, message, role, role);
  };
  // A picture larger than its file can hold is the refusal of the output that asked for it.
  const auto held = [](auto check, OutputKind role) {
    try {
      check();
    } catch (const FileError& e) {
      throw JobError(JobError::Kind::PictureTooLarge, e.what(), role, role);
    }
  };
  LensViewSize view;
  std::uint64_t view_bytes = 0;
  if (job.view) {
    if (lens->pictures == 0)
      empty(OutputKind::View, "The lens view would have no pixels: the paper is smaller than one picture pixel "
                             "(1/40 inch)");
    view = {0, lens->width, lens->height};
    held([&] {
      if (lens->form == LensViewForm::Frames) CheckGifSize(job.view->path, view.width, view.height);
      else CheckPngSize(job.view->path, view.width, view.height);
    }, OutputKind::View);
    view_bytes = lens->Bytes();
  }
  const PreviewSize preview = job.preview ? PreviewSizeFor(g.PageWidth, g.PageHeight, dpi) : PreviewSize{};
  if (job.preview) {
    if (preview.width <= 0 || preview.height <= 0)
      empty(OutputKind::Preview, "The preview would have no pixels: the paper is smaller than one preview pixel "
                                "(1/40 inch)");
    held([&] { CheckPngSize(job.preview->path, preview.width, preview.height); }, OutputKind::Preview);
  }
  const auto fits = [](auto check, OutputKind role, std::int64_t width, std::int64_t height) {
    try {
      check();
    } catch (const ResourceError& e) {
      JobError error(JobError::Kind::PictureDoesNotFit, e.what(), role, role);
      error.width = width;
      error.height = height;
      throw error;
    }
  };
  const std::uint64_t band_bytes =
      PageSource::BandBytes(g.PageWidth, g.PageHeight, job.orientation == Orientation::Horizontal);
  CheckRasterFits(0, 0, band_bytes);
  // A refusal names only a picture that was asked for.
  if (job.view)
    fits([&] { CheckRasterFits(0, 0, band_bytes + view_bytes); }, OutputKind::View, view.width, view.height);
  // A grey preview is a byte a pixel, and turned it is held twice.
  const std::uint64_t grey_bytes =
      job.preview_grey ? static_cast<std::uint64_t>(preview.width) * static_cast<std::uint64_t>(preview.height) * 2 : 0;
  if (job.preview)
    fits([&] { CheckRasterFits(preview.width, preview.height, band_bytes + view_bytes + grey_bytes); },
         OutputKind::Preview, preview.width, preview.height);
}

}  // namespace

ChartPlan PlanChart(const ChartJob& job) {
  const ChartParameters& p = job.parameters;
  const Resolution r = ResolutionOf(job);
  // The basis of BasisOf, with the strip LPIs checked between the geometry and the text.
  ChartBasis basis{p, r, job.strip_height, job.pixels_per_inch, {}, job.language};
  basis.geometry = ComputeChartGeometry(p, r, job.strip_height);
  CheckStripLpis(p);
  CheckChartText(r, job.pixels_per_inch);
  const ChartGeometry& g = basis.geometry;
  CheckedChartFile chart_file = CheckChartFileFor(job, basis);
  std::optional<PdfChartSize> pdf_file = CheckPdfFor(job, r, g);
  if (job.compression != Compression::None && !job.write_chart)
    throw JobError(JobError::Kind::CompressedWithoutChart, "The chart's compression is that of its TIFF file, and no "
                   "TIFF file is written", OutputKind::Chart, OutputKind::Chart);
  if (job.compression != Compression::None && ToStandardOutput(job.chart))
    throw JobError(JobError::Kind::CompressedToStandardOutput, "A compressed chart cannot go to standard output",
                   OutputKind::Chart, OutputKind::Chart);
  CheckOutputs(OutputsOf(job));
  (void)DateOfChart();  // a SOURCE_DATE_EPOCH the files cannot carry is refused before anything is drawn

  ChartPlan plan{job, LayOutFromBasis(basis), r, 0, 0, 0, std::move(chart_file), pdf_file, std::nullopt, std::nullopt, {}};
  SetFileSize(plan, g.PageWidth, g.PageHeight);
  if (job.label_every_strip) LabelEveryStrip(plan.layout);
  if (job.caption) plan.caption_warning = PlaceCaption(plan.layout, *job.caption);
  if (job.view) plan.lens = LayOutLensView(plan.layout, job.view_lpi, job.view_form);
  CheckMemory(job, r, g, plan.lens ? &*plan.lens : nullptr);
  if (job.compression != Compression::None) LoadTiffModule();
  plan.range = RangeOnPage(plan.layout);
  return plan;
}

void SetFileSize(ChartPlan& plan, std::int64_t page_width, std::int64_t page_height) {
  const bool turned = plan.job.orientation == Orientation::Horizontal;
  plan.file_width = turned ? page_height : page_width;
  plan.file_height = turned ? page_width : page_height;
  if (plan.chart_file && plan.job.compression == Compression::None) plan.file_bytes = ChartFileBytes(*plan.chart_file);
}

ChartFileSize CheckChartFileOf(const ChartJob& job, const Resolution& dpi, std::int64_t width, std::int64_t height) {
  // Lenses across the sheet: the file holds the page turned, its rows the page's columns.
  if (job.orientation == Orientation::Horizontal) std::swap(width, height);
  if (job.compression == Compression::None) return CheckChartFile(width, height, dpi, job.orientation);
  return CheckCompressedChart(width, height, dpi, job.orientation);
}

Raster DrawChart(const ChartPlan& plan) {
  Raster page;
  DrawTestChart(plan.layout, page);
  return page;
}

PagePlan PlanPage(const ChartJob& job) {
  PagePlan plan{job, BasisOf(job.parameters, ResolutionOf(job), job.pixels_per_inch, job.strip_height)};
  plan.basis.language = job.language;
  return plan;
}

void DrawPage(const PagePlan& plan, Raster& page) { DrawTestChart(plan.basis, page); }

}  // namespace chart
