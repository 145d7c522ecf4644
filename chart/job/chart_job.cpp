#include "job/chart_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawing/preview.h"
#include "drawing/renderer.h"
#include "files/atomic_file.h"
#include "files/chart_file.h"
#include "files/fd_writer.h"
#include "files/gif_file.h"
#include "files/png_file.h"
#include "job/chart_report.h"
#include "job/chart_warnings.h"
#include "measurement/lens_view.h"
#include "measurement/strip_measure.h"
#include "parameters/errors.h"

namespace chart {
namespace {

bool Horizontal(const ChartJob& job) { return job.orientation == Orientation::Horizontal; }

struct Output {
  JobOutput role;
  const JobFile* file;
  bool ToStandardOutput() const { return file->path == kStandardOutput; }
};

std::vector<Output> OutputsOf(const ChartJob& job) {
  std::vector<Output> outputs{{JobOutput::Chart, &job.chart}};
  if (job.preview) outputs.push_back({JobOutput::Preview, &*job.preview});
  if (job.view) outputs.push_back({JobOutput::View, &*job.view});
  if (job.report) outputs.push_back({JobOutput::Report, &*job.report});
  return outputs;
}

// ---------------------------------------------------------------------------------------------
// Checks before the work
// ---------------------------------------------------------------------------------------------

// The file's own refusals, checked on the file's size before the page is drawn: a page without
// pixels among them, before anything is printed or created. Such entries may also be ones the
// drawing refuses (a DPI of 0); its error comes first, as ever, and drawing nothing costs nothing.
void CheckChartFileFor(const ChartJob& job, const ChartGeometry& g) {
  if (g.PageWidth <= 0 || g.PageHeight <= 0) {
    const ChartParameters& p = job.parameters;
    const Resolution r = ResolutionOf(job);
    Raster empty;
    if (r.across == r.along)
      DrawTestChart(p.Dpi, p.StripCount, empty, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep,
                    job.pixels_per_inch);
    else
      DrawTestChart(LayOutChart(p, r, job.pixels_per_inch), empty);
  }
  if (job.compression == Compression::None) CheckChartFile(g.PageWidth, g.PageHeight, FileResolutionOf(job));
  else CheckCompressedChart(g.PageWidth, g.PageHeight, FileResolutionOf(job));
}

bool IsStandardOutputFile(const std::string& path) {
  struct stat file, out;
  return ::stat(path.c_str(), &file) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
         file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

JobError CannotCreate(const FileError& e, JobOutput role) {
  const bool descriptor = e.kind() == FileError::Kind::OpenDescriptor;
  return JobError(descriptor ? JobError::Kind::OpenDescriptor : JobError::Kind::CannotCreate, e.what(), role, role);
}

void CheckOutputs(const std::vector<Output>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& out = outputs[i];
    const std::string& name = out.file->name;
    if (out.ToStandardOutput()) {
      for (std::size_t j = 0; j < i; ++j)
        if (outputs[j].ToStandardOutput())
          throw JobError(JobError::Kind::BothStandardOutput,
                         outputs[j].file->name + " and " + name + " both name standard output", out.role,
                         outputs[j].role);
      // The report is text a person may read; the others are pictures.
      if (::isatty(STDOUT_FILENO) && out.role != JobOutput::Report)
        throw JobError(JobError::Kind::TerminalOutput, "Standard output is a terminal", out.role, out.role);
      continue;
    }
    try {
      CheckOutputPath(out.file->path);
    } catch (const FileError& e) {
      throw CannotCreate(e, out.role);
    }
    if (IsStandardOutputFile(out.file->path))
      throw JobError(JobError::Kind::IsStandardOutputFile,
                     name + " " + out.file->path + " is the file standard output goes to", out.role, out.role);
    for (std::size_t j = 0; j < i; ++j)
      if (!outputs[j].ToStandardOutput() && IdentityOf(outputs[j].file->path) == IdentityOf(out.file->path))
        throw JobError(JobError::Kind::SameFile,
                       outputs[j].file->name + " and " + name + " name the same file \"" + out.file->path + "\"",
                       out.role, outputs[j].role);
  }
}

// The page, the preview and the lens view, held together, must fit the machine's memory; the
// pictures' sizes also go by the page (at 1 DPI the preview is 40 times the page each way).
void CheckMemory(const ChartJob& job, const ChartGeometry& g, const LensViewLayout* lens) {
  const Resolution dpi = ResolutionOf(job);
  const auto page_bytes =
      static_cast<std::uint64_t>((g.PageWidth + 63) / 64) * 8 * std::max<std::int64_t>(g.PageHeight, 0);
  // A picture without pixels would be no file at all: refused, as a picture PNG cannot hold is.
  const auto empty = [](JobOutput role, const std::string& message) {
    throw JobError(JobError::Kind::EmptyPicture, message, role, role);
  };
  // A picture larger than its file can hold is the refusal of the output that asked for it.
  const auto held = [](auto check, JobOutput role) {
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
      empty(JobOutput::View, "The lens view would have no pixels: the paper is smaller than one picture pixel "
                             "(1/40 inch)");
    view = {0, lens->width, lens->height};
    held([&] {
      if (lens->form == LensViewForm::Frames) CheckGifSize(job.view->path, view.width, view.height);
      else CheckPngSize(job.view->path, view.width, view.height);
    }, JobOutput::View);
    view_bytes = lens->Bytes();
  }
  const PreviewSize preview = job.preview ? PreviewSizeFor(g.PageWidth, g.PageHeight, dpi.across, dpi.along) : PreviewSize{};
  if (job.preview) {
    if (preview.width <= 0 || preview.height <= 0)
      empty(JobOutput::Preview, "The preview would have no pixels: the paper is smaller than one preview pixel "
                                "(1/40 inch)");
    held([&] { CheckPngSize(job.preview->path, preview.width, preview.height); }, JobOutput::Preview);
  }
  const auto fits = [](auto check, JobOutput role, std::int64_t width, std::int64_t height) {
    try {
      check();
    } catch (const ResourceError& e) {
      JobError error(JobError::Kind::PictureDoesNotFit, e.what(), role, role);
      error.width = width;
      error.height = height;
      throw error;
    }
  };
  CheckRasterFits(g.PageWidth, g.PageHeight);
  // A refusal names only a picture that was asked for.
  if (job.view)
    fits([&] { CheckRasterFits(g.PageWidth, g.PageHeight, view_bytes); }, JobOutput::View, view.width, view.height);
  // A grey preview is a byte a pixel, and turned it is held twice.
  const std::uint64_t grey_bytes =
      job.preview_grey ? static_cast<std::uint64_t>(preview.width) * static_cast<std::uint64_t>(preview.height) * 2 : 0;
  if (job.preview)
    fits([&] { CheckRasterFits(preview.width, preview.height, page_bytes + view_bytes + grey_bytes); },
         JobOutput::Preview, preview.width, preview.height);
}

// ---------------------------------------------------------------------------------------------
// The work
// ---------------------------------------------------------------------------------------------

// A file of the job: a temporary file beside its destination until all are written, or
// standard output.
struct Destination {
  Output output;
  std::unique_ptr<AtomicFile> file;
  int Descriptor() const { return file ? file->Descriptor() : STDOUT_FILENO; }
};

// The preview shows the file as written: for lenses across the sheet, turned with it.
Raster PreviewOfFile(const Raster& page, const ChartJob& job) {
  const Resolution dpi = ResolutionOf(job);
  Raster preview = MakePreview(page, dpi.across, dpi.along);
  if (!Horizontal(job)) return preview;
  TurnedRows rows(preview);
  Raster turned(rows.Width(), rows.Height());
  for (std::int64_t y = 0; y < rows.Height(); ++y) std::memcpy(turned.Row(y), rows.Row(y), rows.RowBytes());
  return turned;
}

// The preview as a PNG picture: one-bit, black wherever any page pixel is, or averaged to greys.
void WritePreview(int fd, const std::string& path, const Raster& page, const ChartJob& job) {
  if (!job.preview_grey) {
    WritePreviewPng(fd, path, PreviewOfFile(page, job));
    return;
  }
  const Resolution dpi = ResolutionOf(job);
  const GreyImage preview = MakeGreyPreview(page, dpi.across, dpi.along);
  if (Horizontal(job)) WriteGreyPng(fd, path, TurnedQuarter(preview));
  else WriteGreyPng(fd, path, preview);
}

// The rows the file holds, upright or turned, through Tagwright's header or through libtiff.
void WriteChartTo(int fd, const ChartJob& job, const Raster& page, const SaveProgress& progress) {
  std::unique_ptr<PageRows> rows;
  if (Horizontal(job)) rows = std::make_unique<TurnedRows>(page);
  else rows = std::make_unique<UprightRows>(page);
  if (job.compression == Compression::None) WriteChart(fd, *rows, FileResolutionOf(job), progress);
  else WriteCompressedChart(fd, job.chart.path, *rows, FileResolutionOf(job), job.compression, progress);
}

// A GIF file takes the views as an animation that sweeps the viewing angle; any other, one sheet.
LensViewForm LensViewFormOf(const std::string& path) {
  const std::string suffix = ".gif";
  if (path.size() < suffix.size()) return LensViewForm::Sheet;
  std::string end = path.substr(path.size() - suffix.size());
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == suffix ? LensViewForm::Frames : LensViewForm::Sheet;
}

void WriteLensView(int fd, const std::string& path, const LensViewLayout& lens, const Raster& page) {
  const std::vector<GreyImage> pictures = MakeLensViewPictures(page, lens);
  if (lens.form == LensViewForm::Frames) WriteLensViewGif(fd, path, pictures);
  else WriteGreyPng(fd, path, pictures.front());
}

void WriteReport(int fd, const ChartJob& job, const ChartLayout& layout, const Raster& page,
                 const ChartMeasure& measure, const std::vector<std::string>& warnings) {
  const bool horizontal = Horizontal(job);
  const std::string text =
      ChartReport({job.texts, job.parameters, layout, measure, horizontal ? "horizontal" : "vertical",
                   horizontal ? page.Height() : page.Width(), horizontal ? page.Width() : page.Height(), warnings});
  FdWriter writer(fd);
  writer.Write(text.data(), text.size());
  writer.Flush();
}

// Runs a write into d: a write error that does not name its file names d's.
template <typename Write>
void Writing(const Destination& d, Write&& write) {
  try {
    write();
  } catch (const WriteError& e) {
    if (!e.File().empty()) throw;
    throw WriteError(e.Cause(), d.output.ToStandardOutput() ? kStandardOutputName : d.output.file->path);
  }
}

// The files take their places together, or, on a signal, none of them does. A signal that comes
// meanwhile waits until the caller has heard that all are in place.
void CommitOutputs(std::vector<Destination>& files, const JobProgress& progress, const JobSummary& summary) {
  SignalsHeld held;
  std::vector<AtomicFile*> set;
  for (Destination& d : files) set.push_back(d.file.get());
  CommitAll(set);
  if (progress) progress(JobStage::Committed, 100, summary);
}

}  // namespace

Resolution ResolutionOf(const ChartJob& job) {
  const std::int32_t across = job.parameters.Dpi;
  return {across, job.along_dpi != 0 ? job.along_dpi : across};
}

FileResolution FileResolutionOf(const ChartJob& job) {
  const Resolution r = ResolutionOf(job);
  return Horizontal(job) ? FileResolution{r.along, r.across} : FileResolution{r.across, r.along};
}

JobSummary RunChartJob(const ChartJob& job, const JobProgress& progress) {
  const ChartParameters& p = job.parameters;
  const std::vector<Output> outputs = OutputsOf(job);

  // Everything that can be refused is refused before the page is drawn.
  const Resolution r = ResolutionOf(job);
  const ChartGeometry g = ComputeChartGeometry(p, r, job.strip_height);
  CheckStripLpis(p);
  CheckChartText(r, job.pixels_per_inch);
  CheckChartFileFor(job, g);
  if (job.compression != Compression::None && job.chart.path == kStandardOutput)
    throw JobError(JobError::Kind::CompressedToStandardOutput, "A compressed chart cannot go to standard output",
                   JobOutput::Chart, JobOutput::Chart);
  CheckOutputs(outputs);
  // One layout: the page is painted from it, the lens view is laid out on it, and the report
  // measures and prints it.
  ChartLayout layout = LayOutChart(p, r, job.pixels_per_inch, job.strip_height);
  if (job.label_every_strip) LabelEveryStrip(layout);
  const std::optional<std::string> caption_warning = job.caption ? PlaceCaption(layout, *job.caption) : std::nullopt;
  std::optional<LensViewLayout> lens;
  if (job.view) lens = LayOutLensView(layout, job.view_lpi, LensViewFormOf(job.view->path));
  CheckMemory(job, g, lens ? &*lens : nullptr);
  if (job.compression != Compression::None) LoadTiffModule();
  // The system may still refuse to create a file the checks let pass (in /sys, say): the
  // temporary files are made before anything is told, so that refusal comes as the others do.
  std::vector<Destination> files;
  for (const Output& out : outputs) {
    try {
      files.push_back({out, out.ToStandardOutput() ? nullptr : std::make_unique<AtomicFile>(out.file->path)});
    } catch (const FileError& e) {
      throw CannotCreate(e, out.role);
    }
  }
  JobSummary summary;
  summary.range = RangeOnPage(layout);
  if (progress) progress(JobStage::Checked, 0, summary);

  const auto file = [&](JobOutput role) -> Destination* {
    for (Destination& d : files)
      if (d.output.role == role) return &d;
    return nullptr;
  };

  Raster page;
  DrawTestChart(layout, page);
  SaveProgress saving;
  if (progress) saving = [&](int percent) { progress(JobStage::Writing, percent, summary); };
  Writing(*file(JobOutput::Chart), [&] { WriteChartTo(file(JobOutput::Chart)->Descriptor(), job, page, saving); });
  if (progress) progress(JobStage::Written, 100, summary);

  // Measuring costs about what drawing does, so every job measures and warns, report or not.
  const ChartMeasure measure = MeasureStrips(page, layout);
  summary.warnings = ChartWarnings(layout, measure);
  if (caption_warning) summary.warnings.push_back(*caption_warning);
  if (job.view)
    if (std::optional<std::string> lens_warning = ViewLpiWarning(layout, job.view_lpi))
      summary.warnings.push_back(*lens_warning);
  if (Destination* d = file(JobOutput::Preview))
    Writing(*d, [&] { WritePreview(d->Descriptor(), d->output.file->path, page, job); });
  if (Destination* d = file(JobOutput::View))
    Writing(*d, [&] { WriteLensView(d->Descriptor(), d->output.file->path, *lens, page); });
  if (Destination* d = file(JobOutput::Report))
    Writing(*d, [&] { WriteReport(d->Descriptor(), job, layout, page, measure, summary.warnings); });

  CommitOutputs(files, progress, summary);
  summary.file_width = Horizontal(job) ? page.Height() : page.Width();
  summary.file_height = Horizontal(job) ? page.Width() : page.Height();
  summary.dpi = p.Dpi;
  summary.file_dpi = FileResolutionOf(job);
  return summary;
}

}  // namespace chart
