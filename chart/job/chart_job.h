// A chart job: what is asked for (the parameters as drawn, the orientation, the compression and
// every output with its target), what a job tells of itself (JobSummary, JobStage) and its own
// refusals (JobError). The phases that carry it out are in chart_run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "drawing/caption.h"
#include "drawing/chart_layout.h"
#include "drawing/page_rows.h"
#include "files/compressed_file.h"
#include "files/pdf_file.h"
#include "files/turned_rows.h"
#include "parameters/chart_parameters.h"
#include "parameters/extended.h"
#include "pictures/lens_view.h"

namespace chart {

// The path that stands for standard output, and how a message names it.
inline constexpr const char* kStandardOutput = "-";
inline constexpr const char* kStandardOutputName = "standard output";

// Chart text sizes are in points; without a display they are taken at 96 pixels per inch.
constexpr int kJobPixelsPerInch = 96;

// Which of a job's outputs: in the order they are checked and written.
enum class OutputKind { Chart, Pdf, Preview, View, Report };

// Where an output goes: a file, standard output or memory (or, dropped, nowhere).
struct OutputTarget {
  std::string path;  // kStandardOutput for standard output; in memory, what messages call it
  std::string name;  // how messages call it, such as the option that named it
  bool in_memory = false;  // kept in a MemorySink: no file is looked at, made or replaced
  bool dropped = false;    // with in_memory: its bytes go nowhere (NullSink), for a front end
                           // that writes the file itself later; never for a compressed chart
};

struct ChartJob {
  ChartFieldTexts texts;         // the entries as given, strip count included: the report's "entries"
  ChartParameters parameters;    // as drawn: for lenses across the sheet, the turned sheet's
  Orientation orientation = Orientation::Vertical;
  Compression compression = Compression::None;
  OutputTarget chart;
  bool write_chart = true;  // false: the TIFF is not written (a PDF alone, say); chart is not looked at
  std::optional<OutputTarget> pdf, preview, view, report;
  Extended view_lpi = 0;         // the lens sheet the view shows
  LensViewForm view_form = LensViewForm::Sheet;  // its views as panels of one picture, or as frames
  std::int64_t strip_height = kStripHeight;  // micrometres; the window's 0.5 cm where none is named
  std::optional<CaptionFacts> caption;  // a line of the settings painted on the sheet, if any
  bool label_every_strip = false;  // every strip labelled, not only the even ones
  ChartLanguage language = ChartLanguage::Chinese;  // of the chart's two text lines
  bool preview_grey = false;       // the preview averaged to greys, not black wherever any pixel is
  int pixels_per_inch = kJobPixelsPerInch;
  // The resolution along the lenses, where the printer's differs per axis; parameters.Dpi is the
  // one across them. 0: parameters.Dpi both ways.
  std::int32_t along_dpi = 0;
  // The program that made the PDF, as it says of itself; its date is the chart's (DateOfChart).
  std::string creator = "Pitchgrid";
};

// The PDF's title, creator and date for the job.
PdfFacts PdfFactsOf(const ChartJob& job);

// The chart file's size and resolution as checked for the job's file (CheckChartFileOf),
// uncompressed or compressed: the writer takes it as it is. None where the job writes no TIFF.
using CheckedChartFile = std::optional<ChartFileSize>;

// The job's outputs with their targets, in the order of OutputKind.
inline std::vector<std::pair<OutputKind, const OutputTarget*>> OutputsOf(const ChartJob& job) {
  std::vector<std::pair<OutputKind, const OutputTarget*>> outputs;
  if (job.write_chart) outputs.emplace_back(OutputKind::Chart, &job.chart);
  if (job.pdf) outputs.emplace_back(OutputKind::Pdf, &*job.pdf);
  if (job.preview) outputs.emplace_back(OutputKind::Preview, &*job.preview);
  if (job.view) outputs.emplace_back(OutputKind::View, &*job.view);
  if (job.report) outputs.emplace_back(OutputKind::Report, &*job.report);
  return outputs;
}

// The page's resolution across and along the lenses.
inline Resolution ResolutionOf(const ChartJob& job) {
  const std::int32_t across = job.parameters.Dpi;
  return {across, job.along_dpi != 0 ? job.along_dpi : across};
}

// What a job did, for its summary.
struct JobSummary {
  std::int64_t file_width = 0, file_height = 0;  // the chart file's, turned as it is
  Resolution resolution;  // the page's; the file's follows the job's orientation (FileXDpi, FileYDpi)
  std::vector<std::string> warnings;  // ChartWarnings, and the caption left out; as in the report
  LpiRange range;  // of the strips on the paper (RangeOnPage), known once the job is Checked
};

// Where a job stands: every check passed, the temporary files made and nothing written yet
// (Checked), the chart file being written with its percentage (Writing), the chart file written
// (Written), every file in its place (Committed: called while the ending signals are still held
// back, see SignalsHeld).
enum class JobStage { Checked, Writing, Written, Committed };
// so_far holds what the job knows at that stage.
using JobProgress = std::function<void(JobStage stage, int percent, const JobSummary& so_far)>;

// A refusal of the job's own, naming the output (and the other output) it concerns.
class JobError : public std::runtime_error {
public:
  enum class Kind {
    CannotCreate,           // the output's path cannot be written (the message is the FileError's)
    OpenDescriptor,         // the path names an open descriptor, not standard output (the FileError's)
    NotReplaceable,         // the file's owner and permissions forbid replacing it (the FileError's)
    BothStandardOutput,     // two outputs name standard output
    SameFile,               // two outputs name the same file
    TerminalOutput,         // a picture would go to standard output while it is a terminal
    IsStandardOutputFile,   // the path is the file standard output already goes to
    CompressedToStandardOutput,
    CompressedWithoutChart, // --compress names the TIFF's compression, and no TIFF is written
    PictureDoesNotFit,      // the preview or the view does not fit in memory beside the page
    EmptyPicture,           // the paper is smaller than one pixel of the preview or the view
    PictureTooLarge,        // the preview or the view is larger than its file can hold
  };
  JobError(Kind kind, const std::string& message, OutputKind output, OutputKind other)
      : std::runtime_error(message), kind_(kind), output_(output), other_(other) {}
  // The output's path refused by the system or by the checks (CannotCreate, OpenDescriptor).
  static JobError Creating(const FileError& e, OutputKind output) {
    const Kind kind = e.kind() == FileError::Kind::OpenDescriptor   ? Kind::OpenDescriptor
                      : e.kind() == FileError::Kind::NotReplaceable ? Kind::NotReplaceable
                                                                    : Kind::CannotCreate;
    return JobError(kind, e.what(), output, output);
  }
  Kind kind() const { return kind_; }
  OutputKind output() const { return output_; }
  OutputKind other() const { return other_; }  // the first of two outputs that clash, else output()
  std::int64_t width = 0, height = 0;          // PictureDoesNotFit: the picture's size

private:
  Kind kind_;
  OutputKind output_, other_;
};

}  // namespace chart
