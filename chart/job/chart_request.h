// What a front end asks a chart of: the entries as typed, the options as values and the outputs it
// wants. The command's options, the page's request and the window's entries each fill one, and
// JobOf makes the one job from it; the advice after an error reads it too (request_advice).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "files/compressed_file.h"
#include "job/chart_job.h"
#include "parameters/chart_language.h"
#include "parameters/chart_parameters.h"
#include "parameters/orientation.h"
#include "pictures/lens_view.h"

namespace chart {

struct ChartRequest {
  ChartFieldTexts texts;  // as typed; the strip count is strips below
  // Entries that may be left out: the strip count (then from the height and the strip height), the
  // strip height in centimetres (0.5) and the lens view's LPI (the centre LPI).
  std::optional<std::string> strips, strip_height, view_lpi;
  // A DPI text of HxV gives the horizontal and vertical resolutions (the command's and the page's
  // DPI); false where the entry takes one number (the window's).
  bool resolution_per_axis = true;
  Orientation orientation = Orientation::Vertical;
  Compression compression = Compression::None;
  std::optional<ChartLanguage> language;  // none: Chinese, and the caption in English
  // The outputs' paths (kept in memory: what messages call them). Without output the chart goes to
  // the proposed name, unless a PDF is asked alone.
  std::optional<std::string> output, pdf, preview, report, view;
  LensViewForm view_form = LensViewForm::Sheet;  // the lens view's panels in one picture, or frames
  bool in_memory = false;  // every output kept in memory: no file is looked at, made or replaced
  bool caption = false, label_every_strip = false, preview_grey = false;
  int pixels_per_inch = kJobPixelsPerInch;
  std::string program_version;  // as the caption and the PDF's creator carry it

  // Found out as JobOf reads the request, also where it then fails: what the advice goes by.
  ChartFieldTexts drawn;  // as the chart is drawn: for lenses across the sheet, width and height swapped
  std::optional<std::int32_t> dpi_read;  // the DPI (across the lenses) once its text parsed
  std::optional<ChartParameters> read;   // the entries once all were read
  // HxV: the text of the resolution along the lenses (drawn.dpi holds the one across them), and
  // its value once read; none and 0 for one DPI both ways.
  std::optional<std::string> along_text;
  std::int32_t along_dpi = 0;
  bool broken_resolution = false;  // the DPI has an x but not two numbers round one
  std::string chart_path;          // output, or the proposed name
};

// A request that cannot be carried out as asked, whatever the entries' numbers: each front end
// words it as its users name the entries and outputs (the message here names none of them).
class RequestError : public std::runtime_error, public EntryTag {
public:
  enum class Kind {
    ViewLpiWithoutView,    // the lens view's LPI, and no lens view
    GreyWithoutPreview,    // a grey preview, and no preview
    StripHeight,           // the strip height is not a height from 0.2 to 5 cm
    NotAResolution,        // the DPI has an x but not two numbers round one
    ResolutionNotPositive, // HxV with a DPI of 0 or below
  };
  RequestError(Kind kind, const std::string& message, Entry entry = Entry::None)
      : std::runtime_error(message), kind_(kind) {
    SetEntry(entry);
  }
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

// The step as the locale writes 0.1, the entry's default.
std::string DefaultStepText();

// The job the request asks for. Reads the entries as the window does (width, height, the strip
// count derived from the height where none is given, DPI, LPI, strips, step) and raises their
// ConversionError or MathError tagged with the entry, and RequestError; fills the request's
// findings as it goes. Looks at no file.
ChartJob JobOf(ChartRequest& r);

// The strip count the job takes where the request gives none: from the height and the strip
// height, fitted to the page where the DPI reads. Raises the engine's error where the height gives
// none.
std::string DerivedStripCount(ChartRequest r);

// The entries as the chart is drawn from them: for lenses across the sheet the width and height
// swapped, of HxV the DPI across the lenses, the strip count as given or else derived
// (DerivedStripCount, whose error it raises).
ChartFieldTexts DrawnTexts(ChartRequest r);

// The strip height in micrometres; raises RequestError (StripHeight) for one out of range.
std::int64_t StripHeightOf(const ChartRequest& r);

bool Horizontal(const ChartRequest& r);

// The name a chart file of the job is proposed, which tells a chart for lenses across the sheet
// from the upright one.
std::string ProposedName(const ChartJob& job);

// What the job's messages call each output: the option that names it in the command ("-o",
// "--pdf", ...), which the page shares; the window names its chart by its path.
const char* OutputOption(OutputKind output);

}  // namespace chart
