#include "job/chart_request.h"

#include <ctime>
#include <functional>
#include <utility>

#include "drawing/chart_layout.h"
#include "files/chart_file.h"
#include "parameters/chart_date.h"
#include "parameters/number_text.h"

namespace chart {
namespace {

bool Parses(const std::function<void()>& parse) {
  try {
    parse();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// HxV: the horizontal and vertical resolution. The one across the lenses is read as the DPI (the
// horizontal for the upright chart, the vertical for lenses across the sheet), the other once it
// has been. A text with an x that is not two numbers round it is read whole, and refused as a DPI
// that is not a number, or, where the window's rules read it as one (x1440 as hex), as no
// resolution.
void SplitResolution(ChartRequest& r) {
  const std::string& text = r.texts.dpi;
  const std::size_t x = text.find_first_of("xX");
  if (!r.resolution_per_axis || x == std::string::npos) return;
  const std::string h = text.substr(0, x), v = text.substr(x + 1);
  r.broken_resolution = h.empty() || v.empty() || v.find_first_of("xX") != std::string::npos;
  if (r.broken_resolution) return;
  r.drawn.dpi = Horizontal(r) ? v : h;
  r.along_text = Horizontal(r) ? h : v;
}

// The entries as the chart is drawn from them.
void Settle(ChartRequest& r) {
  r.drawn = r.texts;
  if (Horizontal(r)) std::swap(r.drawn.width, r.drawn.height);
  r.along_text.reset();
  r.along_dpi = 0;
  r.broken_resolution = false;
  r.dpi_read.reset();
  r.read.reset();
  SplitResolution(r);
}

bool DefaultStripHeight(const ChartRequest& r) { return StripHeightOf(r) == kStripHeight; }

// The strip count from the height, read as the strip count text, so a count past 32 bits is
// refused as the window refuses one.
std::string DefaultStripCount(const ChartRequest& r) { return StripCountFromHeight(r.drawn.height, StripHeightOf(r)); }

// Strips of another height lie whole on the page as far as the strip pitch, rounded to whole rows,
// lets them: where rounding up would take the last strips asked below the paper, fewer are asked.
// A height the geometry cannot work with is left to the job, which refuses it in its turn.
void FitStripCount(ChartRequest& r, std::int32_t along) {
  if (r.strips || DefaultStripHeight(r) || along <= 0) return;
  std::optional<std::int64_t> whole;
  std::int32_t asked = 0;
  if (!Parses([&] {
        whole = StripsWholeOnPage(ToFixedPoint(ParseDecimal(r.drawn.height)), along, StripHeightOf(r));
        asked = ParseInteger(r.drawn.strips);
      }))
    return;
  if (whole && *whole < asked) r.drawn.strips = std::to_string(*whole);
}

// The window derives the strip count from a whole height; here it is derived once the paper size
// has been read, so errors come in the window's order. The resolution along the lenses is read
// once the DPI (across them) has been.
ChartParameters ReadEntries(ChartRequest& r) {
  ChartParameters p;
  ReadPaperSize(r.drawn, p);
  r.drawn.strips = r.strips ? *r.strips : ReadEntry(Entry::Strips, [&] { return DefaultStripCount(r); });
  ReadDpi(r.drawn, p);
  r.dpi_read = p.Dpi;
  if (r.broken_resolution)
    throw RequestError(RequestError::Kind::NotAResolution,
                       "'" + r.texts.dpi + "' is not a resolution: give two DPIs joined by one x", Entry::Dpi);
  if (r.along_text) {
    r.along_dpi = ReadEntry(Entry::Dpi, [&] { return ParseInteger(*r.along_text); });
    if (p.Dpi <= 0 || r.along_dpi <= 0)
      throw RequestError(RequestError::Kind::ResolutionNotPositive,
                         "'" + r.texts.dpi + "' is not a resolution: both DPIs must be above 0", Entry::Dpi);
  }
  FitStripCount(r, r.along_text ? r.along_dpi : p.Dpi);
  ReadPattern(r.drawn, p);
  r.read = p;
  return p;
}

// The day the chart is made, as its files carry it (SOURCE_DATE_EPOCH's, in UTC, where set).
std::string Today() {
  const ChartDate date = DateOfChart();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &date.time);
  return text;
}

// The caption: the settings a print shop needs to know the sheet again. It was English before its
// language could be chosen: it stays so unless chosen.
CaptionFacts Caption(const ChartRequest& r, const ChartJob& job) {
  CaptionFacts caption{ResolutionText(ResolutionOf(job), r.orientation), job.parameters.CentreLpi,
                       job.parameters.LpiStep, job.strip_height, r.texts.width, r.texts.height, r.orientation, Today(),
                       r.program_version};
  if (r.language) caption.language = *r.language;
  return caption;
}

// Where an output goes: its path, named in messages by what the front end calls it.
OutputTarget Target(const ChartRequest& r, const std::string& path, OutputKind kind) {
  return {path, OutputOption(kind), r.in_memory};
}

void SetOutputs(const ChartRequest& r, ChartJob& job) {
  job.chart = Target(r, r.chart_path, OutputKind::Chart);
  // With a PDF alone, the PDF is the chart's one file.
  job.write_chart = r.output || !r.pdf;
  if (r.pdf) job.pdf = Target(r, *r.pdf, OutputKind::Pdf);
  // A PDF made later from the job's plan (the page's Save) says the same of itself.
  if (!r.program_version.empty()) job.creator = "Pitchgrid " + r.program_version;
  if (r.preview) job.preview = Target(r, *r.preview, OutputKind::Preview);
  if (r.view) job.view = Target(r, *r.view, OutputKind::View);
  if (r.report) job.report = Target(r, *r.report, OutputKind::Report);
  job.view_form = r.view_form;
}

}  // namespace

bool Horizontal(const ChartRequest& r) { return r.orientation == Orientation::Horizontal; }

const char* OutputOption(OutputKind output) {
  switch (output) {
    case OutputKind::Chart: return "-o";
    case OutputKind::Pdf: return "--pdf";
    case OutputKind::Preview: return "--preview";
    case OutputKind::View: return "--view";
    case OutputKind::Report: break;
  }
  return "--report";
}

std::string ProposedName(const ChartJob& job) {
  return ProposedFileName(job.texts.lpi, ResolutionOf(job), job.orientation, job.texts.width);
}

std::string DefaultStepText() { return std::string("0") + DecimalSeparator() + "1"; }

std::int64_t StripHeightOf(const ChartRequest& r) {
  if (!r.strip_height) return kStripHeight;
  const auto refuse = [&] {
    throw RequestError(RequestError::Kind::StripHeight,
                       "The strip height takes a height from 0" + std::string(1, DecimalSeparator()) + "2 to 5 cm, not '" +
                           *r.strip_height + "'",
                       Entry::StripHeight);
  };
  // The bounds are taken on the height as written: 0.19999 is below 0.2, though it rounds to 0.2.
  Extended height = 0;
  if (!Parses([&] { height = ParseDecimal(*r.strip_height); })) refuse();
  if (height < 0.2L || height > 5) refuse();
  return ToFixedPoint(height);
}

ChartJob JobOf(ChartRequest& r) {
  Settle(r);
  if (r.view_lpi && !r.view)
    throw RequestError(RequestError::Kind::ViewLpiWithoutView, "The lens view's LPI is given without a lens view");
  if (r.preview_grey && !r.preview)
    throw RequestError(RequestError::Kind::GreyWithoutPreview, "A grey preview is asked without a preview");
  ChartJob job;
  job.strip_height = StripHeightOf(r);
  job.parameters = ReadEntries(r);
  job.view_lpi = r.view_lpi ? ReadEntry(Entry::ViewLpi, [&] { return ParseDecimal(*r.view_lpi); })
                            : Divide(job.parameters.CentreLpi, 10000);
  job.texts = r.texts;
  job.texts.strips = r.drawn.strips;
  job.orientation = r.orientation;
  job.compression = r.compression;
  job.along_dpi = r.along_dpi;
  job.pixels_per_inch = r.pixels_per_inch;
  r.chart_path = r.output ? *r.output : ProposedName(job);
  SetOutputs(r, job);
  if (r.language) job.language = *r.language;
  if (r.caption) job.caption = Caption(r, job);
  job.label_every_strip = r.label_every_strip;
  job.preview_grey = r.preview_grey;
  return job;
}

std::string DerivedStripCount(ChartRequest r) {
  Settle(r);
  r.strips.reset();
  r.drawn.strips = DefaultStripCount(r);
  std::int32_t along = 0;
  Parses([&] { along = ParseInteger(r.along_text ? *r.along_text : r.drawn.dpi); });
  FitStripCount(r, along);
  return r.drawn.strips;
}

ChartFieldTexts DrawnTexts(ChartRequest r) {
  Settle(r);
  r.drawn.strips = r.strips ? *r.strips : DerivedStripCount(r);
  return r.drawn;
}

}  // namespace chart
