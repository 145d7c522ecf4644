// Where everything on the chart page goes, worked out once: the renderer paints this layout and
// the strip measurement reads its rows from it, so the two can never disagree about a place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/raster.h"
#include "drawing/text.h"
#include "parameters/chart_language.h"
#include "parameters/chart_parameters.h"
#include "parameters/resolution.h"

namespace chart {

// The lengths the chart is laid out with, in page pixels unless noted; computed once per chart.
struct ChartGeometry {
  std::int32_t CentreIndex = 0;   // strip that carries the centre LPI
  std::int64_t LabelSize = 0;     // points of all chart text; also the x of every strip label at one DPI
  std::int64_t RunLength = 0;     // black pattern columns per lens line
  std::int32_t CycleLength = 0;   // pattern columns per lens line
  std::int64_t StripPitch = 0;    // distance between strip tops (the strip height)
  std::int64_t PageWidth = 0;
  std::int64_t PageHeight = 0;
  std::int64_t LeftMargin = 0;    // half an inch; every strip starts here
  std::int64_t StripWidth = 0;
  std::int64_t LabelOffset = 0;   // y of a strip label below its strip top
  std::int64_t RuleWidth = 0;
  std::int64_t BandSpan = 0;      // pattern columns of the reference band (1/8 inch at the centre LPI)
};

// The pattern that every grating is a stretched copy of.
constexpr std::int64_t kMasterStripeWidth = 300000;

// Raises MathError for arithmetic faults (a zero paper width or centre LPI divides by zero) and
// ChartError for a width and LPI whose line pattern would be empty or too coarse to hold, or a
// strip height of 0 or less. The strip pitch is strip_height (micrometres) at the DPI.
ChartGeometry ComputeChartGeometry(const ChartParameters& p, std::int64_t strip_height = kStripHeight);
// The same at a resolution per axis: widths at r.across, heights and the text size at r.along.
// p.Dpi is not read; r.across stands for it.
ChartGeometry ComputeChartGeometry(const ChartParameters& p, const Resolution& r,
                                   std::int64_t strip_height = kStripHeight);

// How many strips strip_height micrometres high have their gratings whole on a page paper_height
// micrometres high at along DPI, as ComputeChartGeometry rounds the page and the strip pitch; none
// where a strip at that DPI is too low for any grating row. Raises MathError as the geometry does.
std::optional<std::int64_t> StripsWholeOnPage(std::int64_t paper_height, std::int32_t along,
                                              std::int64_t strip_height);

// Pattern columns that strip_lpi (x 10000) puts across a strip.
std::int64_t SourceSpan(const ChartGeometry& g, std::int32_t dpi, std::int64_t strip_lpi);

// The font of all chart text: LabelSize points at r.along, turned into pixels at pixels_per_inch;
// at a resolution per axis its glyphs are stretched to r.across, at one DPI drawn as designed.
Font ChartFont(const Resolution& r, int pixels_per_inch = 96);

// Raises ChartError, naming the largest DPI that works, when the text of ChartFont(r) is larger
// than the font engine draws, or when its stretched em is wider than the font engine draws.
void CheckChartText(const Resolution& r, int pixels_per_inch = 96);

// Page rows first to last, both included.
struct RowSpan {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// One strip as painted: label and long marker (even strips, or every strip on request), grating,
// short marker.
struct StripLayout {
  std::int32_t index = 0;
  std::int64_t lpi = 0;              // LPI x 10000
  std::string label;                 // LpiText(lpi); painted on even strips (every strip on request)
  std::int64_t top = 0;              // the strip's top row; the grating starts here
  std::int64_t mid = 0;              // the row the markers are centred on
  Rect grating;                      // where the pattern is stretched to
  std::int64_t source_span = 0;      // pattern columns [0, source_span) stretched onto it
  std::optional<RowSpan> rows;       // the grating's rows on the page; none when none lie on it
  std::optional<Rect> label_cell;    // labelled strips
  std::optional<Rect> long_marker;   // labelled strips
  Rect short_marker;
  // Some of the label and markers were moved clear of a corner stamp (see ClearOfStamps): they
  // are painted after the grating, over it where they reach it.
  bool cleared = false;
};

// What a painted element is: a strip's label, marker or grating, the reference band, a corner
// stamp, an inch rule, or one of the text lines.
enum class ElementKind { Label, Marker, Strip, Band, Stamp, Rule, MakerLine, InstructionLine, Caption };

// The word a report gives the kind: "label", "marker", "strip", "band", "stamp", "rule",
// "maker_line", "instruction_line" or "caption".
std::string_view ElementKindName(ElementKind kind);

// A line of text painted in an opaque white cell over whatever lies beneath.
struct TextLine {
  ElementKind kind;  // MakerLine, InstructionLine or Caption
  Rect cell;
  std::string text;
  std::optional<Font> font;  // the layout's font where none
};

// Every element of the page with its rectangle, as laid out: a rectangle may reach past the
// page's edges, where painting clips it.
struct ChartLayout {
  ChartParameters parameters;
  std::int64_t strip_height = kStripHeight;  // micrometres; StripPitch is this at the DPI
  Resolution resolution;                     // parameters.Dpi is its across
  ChartGeometry geometry;
  Font font;
  std::vector<StripLayout> strips;  // the strips painted, top to bottom: strips[i].index == i
  Rect band;                        // the reference band, at the centre LPI
  std::array<Rect, 4> stamps;       // corner stamps in painting order
  std::vector<Rect> rules;          // inch rules, left to right
  std::vector<TextLine> text_lines; // painted last, in order
  std::int32_t strips_given_to_caption = 0;  // bottom strips on the page left out for the caption's room
  ChartLanguage language = ChartLanguage::Chinese;  // of the text lines

  // The top row of strip i, painted or not (a strip below the page is still listed in reports).
  std::int64_t StripTop(std::int32_t i) const;
  // Strip i as the report lists it: the painted strip, or, for one that is not painted, its
  // index, LPI, label and top with no rows and no rectangles.
  StripLayout StripAt(std::int32_t i) const;
  // Everything painted after strip s's grating over its columns on page row y, in painting
  // order: what cuts the grating's runs on that row or joins them. What only borders the
  // grating (its markers on the left) is left out, as are empty rectangles.
  std::vector<Rect> PaintedOverGrating(std::size_t s, std::int64_t y) const;
};

// What a chart is laid out from, worked out and checked once: its entries at their resolution
// (parameters.Dpi is resolution.across), the strip height, the pixels per inch of its text, the
// geometry, and the chart text's size passed by CheckChartText.
struct ChartBasis {
  ChartParameters parameters;
  Resolution resolution;
  std::int64_t strip_height = kStripHeight;
  int pixels_per_inch = 96;
  ChartGeometry geometry;
  ChartLanguage language = ChartLanguage::Chinese;  // of the two text lines
};

// The geometry of p at r (ComputeChartGeometry), then the chart text (CheckChartText): their
// errors in that order.
ChartBasis BasisOf(const ChartParameters& p, const Resolution& r, int pixels_per_inch = 96,
                   std::int64_t strip_height = kStripHeight);

// Lays out the chart of p with its text sizes at pixels_per_inch (the display's logical
// resolution) and strips strip_height micrometres high. Raises what ComputeChartGeometry and
// CheckChartText raise, MathError for a strip LPI or span out of range, and ResourceError "Out of
// system resources" for a layout (strips and rules of an absurd page) that memory cannot hold.
ChartLayout LayOutChart(const ChartParameters& p, int pixels_per_inch = 96,
                        std::int64_t strip_height = kStripHeight);
// The same at a resolution per axis (see ComputeChartGeometry); the layout's parameters carry
// r.across as their Dpi.
ChartLayout LayOutChart(const ChartParameters& p, const Resolution& r, int pixels_per_inch = 96,
                        std::int64_t strip_height = kStripHeight);
// The same from a basis, whose geometry and text are not worked out or checked again.
ChartLayout LayOutFromBasis(const ChartBasis& basis);

// The strips whose grating has rows on the page: the top ones, as far down as the paper reaches.
std::int32_t StripsOnPage(const ChartLayout& layout);

// The LPIs of the top and bottom strip on the page; when every strip asked is on it, or none,
// this is TestableRange, so a chart that fits prints the range it always did.
LpiRange RangeOnPage(const ChartLayout& layout);

// Moves whatever of the strips' labels and markers lies under a corner stamp (150 pixels at every
// resolution, while the labels scale with it) to the right, clear of it, on the same rows. A
// label moves to stand beside the stamp; a marker then starts beside the stamp and past a moved
// label on its rows, still ending at the strips' left edge, and where the margin leaves it no room
// it keeps its width right of them, over the grating. Everything that no stamp covers stays.
void ClearOfStamps(ChartLayout& layout);

// Gives every strip painted its label and long marker, not only the even ones: for a reader who
// would rather not count strips between two labels.
void LabelEveryStrip(ChartLayout& layout);

// One painted element for a report: index is the strip's for a strip's elements, the ordinal for
// stamps and rules, none for the rest; text for labels and text lines.
struct LayoutElement {
  ElementKind kind;
  std::optional<std::int64_t> index;
  Rect rect;
  std::string text;
};

// Every element in painting order: a later one covers an earlier one where they overlap.
std::vector<LayoutElement> LayoutElements(const ChartLayout& layout);

}  // namespace chart
