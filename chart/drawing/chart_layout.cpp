#include "drawing/chart_layout.h"

#include <algorithm>
#include <limits>

#include "drawing/corner_stamp.h"
#include "parameters/errors.h"

namespace chart {
namespace {

using E = Extended;

std::int64_t RoundQuotient(E a, E b) { return Round(Divide(a, b)); }

// The rows a strip can reach above its top: its long marker starts 3 rows above its middle.
constexpr std::int64_t kStripReachAbove = 3;

// Two white rows under every grating part it from the next strip.
constexpr std::int64_t kRowsBetweenStrips = 2;

// Strip heights the layout takes: above 0 and small enough that every strip top of a 32-bit
// strip count at a 32-bit DPI stays within 64 bits.
constexpr std::int64_t kLargestStripHeight = 50000;

// Text offsets in page pixels, the same at every DPI: the maker line sits 392 left of the page's
// middle and 32 down; the instruction line 800 right of the strips' left edge and one strip
// pitch plus 10 above the bottom.
constexpr std::int64_t kMakerLineLeft = 392, kMakerLineTop = 32;
constexpr std::int64_t kInstructionLineIndent = 800, kInstructionLineRise = 10;

// Pixels between a corner stamp and a label or marker moved clear of it.
constexpr std::int64_t kStampClearance = 4;

// How many strips are painted: top to bottom until the first whose markers start below the
// page; with no pitch every strip would land on the first two, and only those are painted.
std::int32_t PaintedStrips(const ChartGeometry& g, std::int32_t strip_count) {
  if (strip_count <= 0) return 0;
  if (g.StripPitch <= 0) return std::min(strip_count, 2);
  // Strip i is painted while i x StripPitch - 3 < PageHeight.
  const std::int64_t below = g.PageHeight > std::numeric_limits<std::int64_t>::max() - kStripReachAbove
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : g.PageHeight + kStripReachAbove;
  const std::int64_t first_hidden = below <= 0 ? 0 : below / g.StripPitch + (below % g.StripPitch != 0);
  return static_cast<std::int32_t>(std::min<std::int64_t>(strip_count, first_hidden));
}

// A layout of an absurd page (strips one row high down a page kilometres long, rules an inch
// apart across a page kilometres wide) can outgrow the machine before the page is ever sized:
// such a layout is checked against the memory there is, as the page is.
void CheckLayoutFits(std::uint64_t bytes) {
  constexpr std::uint64_t kAlwaysFits = std::uint64_t{16} << 20;
  if (bytes > kAlwaysFits) CheckRasterFits(0, 0, bytes);
}

std::optional<RowSpan> RowsOnPage(const Rect& grating, std::int64_t page_height) {
  const std::int64_t last = std::min(grating.y2 - 1, page_height - 1);
  if (grating.y1 < 0 || grating.y1 >= page_height || last < grating.y1) return std::nullopt;
  return RowSpan{grating.y1, last};
}

// The label a tenth of an inch from the page's left edge, and the long marker that leads from it
// to the strip.
void AddLabel(StripLayout& s, const ChartGeometry& g, const Font& font, std::int64_t label_x) {
  const std::int64_t x = label_x, y = s.top + g.LabelOffset;
  s.label_cell = Rect{x, y, x + TextWidth(font, s.label), y + TextHeight(font)};
  s.long_marker = Rect{Round(0.75L * g.LeftMargin), s.mid - 3, g.LeftMargin, s.mid + 3};
}

// The labels stand a tenth of an inch from the page's left edge.
std::int64_t LabelX(const Resolution& r) { return RoundQuotient(r.across, 10); }

StripLayout LayOutStrip(const ChartParameters& p, const ChartGeometry& g, const Font& font, std::int64_t label_x,
                        std::int32_t i) {
  StripLayout s;
  s.index = i;
  s.lpi = StripLpi(p, i);
  s.label = LpiText(s.lpi);
  s.top = i * g.StripPitch;
  s.mid = s.top + RoundQuotient(g.StripPitch, 2);
  if (i % 2 == 0) AddLabel(s, g, font, label_x);
  s.grating = {g.LeftMargin, s.top, g.LeftMargin + g.StripWidth, s.top + g.StripPitch - kRowsBetweenStrips};
  s.source_span = SourceSpan(g, p.Dpi, s.lpi);
  s.rows = RowsOnPage(s.grating, g.PageHeight);
  s.short_marker = {Round(0.9L * g.LeftMargin), s.mid - 2, g.LeftMargin, s.mid + 2};
  return s;
}

// One rule an inch right of the strips' left edge, then one every inch while within the strips.
// The first stands whatever the strip width; each leaves the page's bottom row alone.
std::vector<Rect> LayOutRules(const ChartGeometry& g, std::int32_t dpi) {
  const std::int64_t first = g.LeftMargin + dpi, end = g.LeftMargin + g.StripWidth;
  const std::int64_t count = dpi > 0 && first + dpi <= end ? (end - first) / dpi + 1 : 1;
  CheckLayoutFits(static_cast<std::uint64_t>(count) * sizeof(Rect));
  std::vector<Rect> rules;
  rules.reserve(static_cast<std::size_t>(count));
  for (std::int64_t k = 0, x = first; k < count; ++k, x += dpi) rules.push_back({x, 0, x + g.RuleWidth, g.PageHeight - 1});
  return rules;
}

TextLine LayOutLine(ElementKind kind, const Font& font, std::int64_t x, std::int64_t y, std::string_view text) {
  return {kind, {x, y, x + TextWidth(font, text), y + TextHeight(font)}, std::string(text), std::nullopt};
}

// Sets the line at the largest size, from the font's down to half of it, whose cell ends at or
// before `right`; at half where none does.
void FitLine(TextLine& line, const Font& font, std::int64_t right) {
  if (line.cell.x2 <= right) return;
  Font smaller = font;
  for (smaller.size = font.size - 1; smaller.size > font.size / 2; --smaller.size)
    if (line.cell.x1 + TextWidth(smaller, line.text) <= right) break;
  line.font = smaller;
  line.cell.x2 = line.cell.x1 + TextWidth(smaller, line.text);
  line.cell.y2 = line.cell.y1 + TextHeight(smaller);
}

bool Meets(const Rect& a, const Rect& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2 && a.x1 < a.x2 && b.x1 < b.x2;
}

// The first column right of every stamp that r meets, or r.x1 where it meets none.
std::int64_t ClearOfStampsX(const ChartLayout& layout, const Rect& r) {
  std::int64_t x = r.x1;
  for (const Rect& stamp : layout.stamps)
    if (Meets(r, stamp)) x = std::max(x, stamp.x2 + kStampClearance);
  return x;
}

// A marker ends at the strips' left edge; it starts clear of the stamps and then of a moved label
// on its rows, or, where that leaves nothing, keeps its width right of them.
bool ClearMarker(const ChartLayout& layout, const StripLayout& s, Rect& marker) {
  const std::int64_t width = marker.x2 - marker.x1, x1 = marker.x1, x2 = marker.x2;
  const auto start_at = [&](std::int64_t x) {
    if (x <= marker.x1) return;
    marker.x1 = x;
    if (marker.x2 - marker.x1 < 1) marker.x2 = x + width;
  };
  start_at(ClearOfStampsX(layout, marker));
  if (s.cleared && s.label_cell && Meets(marker, *s.label_cell)) start_at(s.label_cell->x2);
  return marker.x1 != x1 || marker.x2 != x2;
}

void ClearStrip(const ChartLayout& layout, StripLayout& s) {
  if (s.label_cell) {
    const std::int64_t x = ClearOfStampsX(layout, *s.label_cell);
    if (x != s.label_cell->x1) {
      s.label_cell = Rect{x, s.label_cell->y1, x + (s.label_cell->x2 - s.label_cell->x1), s.label_cell->y2};
      s.cleared = true;
    }
  }
  if (s.long_marker && ClearMarker(layout, s, *s.long_marker)) s.cleared = true;
  if (ClearMarker(layout, s, s.short_marker)) s.cleared = true;
}

bool TakesRow(const Rect& r, std::int64_t y) { return y >= r.y1 && y < r.y2 && r.x1 < r.x2; }

// The rows above its top that any of a strip's elements starts at.
std::int64_t ReachAbove(const StripLayout& s) {
  std::int64_t reach = std::max<std::int64_t>(0, s.top - s.short_marker.y1);
  if (s.label_cell) reach = std::max(reach, s.top - s.label_cell->y1);
  if (s.long_marker) reach = std::max(reach, s.top - s.long_marker->y1);
  return reach;
}

// The largest em, found by halving the DPI range: the em grows with the DPI.
std::int32_t LargestTextDpi(int pixels_per_inch) {
  std::int64_t good = 0, bad = std::numeric_limits<std::int32_t>::max() + std::int64_t{1};
  while (bad - good > 1) {
    const std::int32_t mid = static_cast<std::int32_t>((good + bad) / 2);
    (EmPixels(ChartFont({mid, mid}, pixels_per_inch)) <= kLargestEm ? good : bad) = mid;
  }
  return static_cast<std::int32_t>(good);
}

// The distance between strip tops, and the page's height, in rows at along DPI.
std::int64_t StripPitchAt(E along, std::int64_t strip_height) { return RoundQuotient(along * strip_height, 25400); }
std::int64_t PageHeightAt(std::int64_t paper_height, E along) {
  return Round(Checked(Divide(paper_height, 25400) * along));
}

}  // namespace

std::optional<std::int64_t> StripsWholeOnPage(std::int64_t paper_height, std::int32_t along,
                                              std::int64_t strip_height) {
  const std::int64_t pitch = StripPitchAt(along, strip_height);
  if (pitch <= kRowsBetweenStrips) return std::nullopt;
  // Strip i's grating ends at row i x pitch + pitch - 2, which must be on the page.
  const std::int64_t page = PageHeightAt(paper_height, along);
  return std::max<std::int64_t>(0, (page + kRowsBetweenStrips) / pitch);
}

ChartGeometry ComputeChartGeometry(const ChartParameters& p, std::int64_t strip_height) {
  return ComputeChartGeometry(p, Resolution{p.Dpi, p.Dpi}, strip_height);
}

ChartGeometry ComputeChartGeometry(const ChartParameters& p, const Resolution& r, std::int64_t strip_height) {
  if (strip_height <= 0 || strip_height > kLargestStripHeight)
    throw ChartError("The strip height must be above 0 and at most 5 cm", ChartError::Kind::StripHeight);
  ChartGeometry g;
  // Horizontal lengths at the resolution across the lenses, vertical ones and the text's size
  // along them.
  const E dpi = r.across, along = r.along;
  g.CentreIndex = CentreIndex(p.StripCount);
  g.LabelSize = RoundQuotient(along, 10);
  g.RunLength = Round(Checked(Divide(Divide(50000, p.PaperWidth), p.CentreLpi) * 100000000));
  // A run below one column would leave the pattern empty and its loop without end; a cycle
  // beyond 32 bits cannot be laid out. Both come from a width x LPI far outside any real sheet.
  if (g.RunLength < 1)
    throw ChartError("The paper width and centre LPI leave no line pattern: both must be positive "
                     "and width (cm) x LPI below 100000",
                     ChartError::Kind::NoLinePattern);
  if (g.RunLength > std::numeric_limits<std::int32_t>::max() / 6)
    throw ChartError("The paper width and centre LPI make a line pattern too coarse to draw",
                     ChartError::Kind::PatternTooCoarse);
  g.CycleLength = static_cast<std::int32_t>(6 * g.RunLength);
  // For 0.5 cm this is dpi / 5.08: dpi x 5000 is exact and no whole DPI lies near a half pixel.
  g.StripPitch = StripPitchAt(along, strip_height);
  g.PageWidth = Round(Checked(Divide(p.PaperWidth, 25400) * dpi));
  g.PageHeight = PageHeightAt(p.PaperHeight, along);
  g.LeftMargin = RoundQuotient(dpi, 2);
  g.StripWidth = Round(Checked(Divide(p.PaperWidth - E{5000}, 25400) * dpi - g.LeftMargin));
  g.LabelOffset = RoundQuotient(g.StripPitch - g.LabelSize, 2);
  g.RuleWidth = RoundQuotient(dpi, 60);
  g.BandSpan = Round(Checked(Divide(static_cast<E>(g.CycleLength) / 8 * p.CentreLpi, 10000)));
  return g;
}

std::int64_t SourceSpan(const ChartGeometry& g, std::int32_t dpi, std::int64_t strip_lpi) {
  return Round(Checked(Divide(Divide(g.StripWidth, dpi) * strip_lpi * g.CycleLength, 10000)));
}

Font ChartFont(const Resolution& r, int pixels_per_inch) {
  Font font{static_cast<int>(RoundQuotient(r.along, 10)), pixels_per_inch};
  // At one DPI the text is drawn as designed, whatever the font's own defaults.
  if (r.across == r.along) return font;
  font.horizontal_dpi = r.across;
  font.vertical_dpi = r.along;
  return font;
}

// The advice names the largest DPI whose text the engine draws: a search of some thirty steps of
// arithmetic, cheap beside any chart.
void CheckChartText(const Resolution& r, int pixels_per_inch) {
  CheckTextSize(ChartFont(r, pixels_per_inch),
                "the largest DPI that works is " + std::to_string(LargestTextDpi(pixels_per_inch)),
                "the resolution across the lenses is too many times the one along them");
}

ChartLayout LayOutChart(const ChartParameters& p, int pixels_per_inch, std::int64_t strip_height) {
  return LayOutChart(p, Resolution{p.Dpi, p.Dpi}, pixels_per_inch, strip_height);
}

ChartBasis BasisOf(const ChartParameters& chart, const Resolution& r, int pixels_per_inch, std::int64_t strip_height) {
  ChartBasis basis{chart, r, strip_height, pixels_per_inch, {}, ChartLanguage::Chinese};
  basis.parameters.Dpi = r.across;
  basis.geometry = ComputeChartGeometry(basis.parameters, r, strip_height);
  CheckChartText(r, pixels_per_inch);
  return basis;
}

ChartLayout LayOutChart(const ChartParameters& p, const Resolution& r, int pixels_per_inch,
                        std::int64_t strip_height) {
  return LayOutFromBasis(BasisOf(p, r, pixels_per_inch, strip_height));
}

ChartLayout LayOutFromBasis(const ChartBasis& basis) {
  ChartLayout layout;
  layout.parameters = basis.parameters;
  const ChartParameters& p = layout.parameters;
  layout.strip_height = basis.strip_height;
  const Resolution& r = layout.resolution = basis.resolution;
  const int pixels_per_inch = basis.pixels_per_inch;
  const ChartGeometry& g = layout.geometry = basis.geometry;
  const Font& font = layout.font = ChartFont(r, pixels_per_inch);

  const std::int64_t label_x = LabelX(r);
  const std::int32_t painted = PaintedStrips(g, p.StripCount);
  CheckLayoutFits(static_cast<std::uint64_t>(painted) * sizeof(StripLayout));
  layout.strips.reserve(static_cast<std::size_t>(painted));
  for (std::int32_t i = 0; i < painted; ++i) layout.strips.push_back(LayOutStrip(p, g, font, label_x, i));

  // An eighth of an inch down the whole right edge.
  layout.band = {Round(Checked(g.PageWidth - Divide(p.Dpi, 8))), 0, g.PageWidth, g.PageHeight};
  const std::int64_t s = CornerStamp().Width(), pw = g.PageWidth, ph = g.PageHeight;
  layout.stamps = {Rect{0, 0, s, s}, Rect{0, ph - s, s, ph}, Rect{pw - s, ph - s, pw, ph}, Rect{pw - s, 0, pw, s}};
  ClearOfStamps(layout);
  layout.rules = LayOutRules(g, p.Dpi);
  const bool english = (layout.language = basis.language) == ChartLanguage::English;
  layout.text_lines.push_back(LayOutLine(ElementKind::MakerLine, font, RoundQuotient(pw, 2) - kMakerLineLeft,
                                         kMakerLineTop, english ? kMakerLineEn : kMakerLine));
  const std::int64_t instruction_x = g.LeftMargin + kInstructionLineIndent;
  TextLine instruction = LayOutLine(ElementKind::InstructionLine, font, instruction_x,
                                    ph - kInstructionLineRise - g.StripPitch, english ? kInstructionLineEn : kInstructionLine);
  // English takes about half as wide again as the Chinese: where it would reach the reference
  // band it is set smaller, down to half the chart text's size.
  if (english) FitLine(instruction, font, layout.band.x1 - g.RuleWidth);
  layout.text_lines.push_back(std::move(instruction));
  return layout;
}

std::int32_t StripsOnPage(const ChartLayout& layout) {
  // Every strip with grating rows is painted, and they come first, top to bottom.
  return static_cast<std::int32_t>(std::count_if(layout.strips.begin(), layout.strips.end(),
                                                 [](const StripLayout& s) { return s.rows.has_value(); }));
}

LpiRange RangeOnPage(const ChartLayout& layout) {
  const ChartParameters& p = layout.parameters;
  const std::int32_t on_page = StripsOnPage(layout);
  if (on_page <= 0 || on_page == p.StripCount) return TestableRange(p.CentreLpi, p.LpiStep, p.StripCount);
  return {StripLpi(p, 0), StripLpi(p, on_page - 1)};
}

void ClearOfStamps(ChartLayout& layout) {
  for (StripLayout& s : layout.strips) ClearStrip(layout, s);
}

void LabelEveryStrip(ChartLayout& layout) {
  for (StripLayout& s : layout.strips)
    if (!s.label_cell) {
      AddLabel(s, layout.geometry, layout.font, LabelX(layout.resolution));
      ClearStrip(layout, s);
    }
}

std::int64_t ChartLayout::StripTop(std::int32_t i) const { return i * geometry.StripPitch; }

StripLayout ChartLayout::StripAt(std::int32_t i) const {
  if (i >= 0 && static_cast<std::size_t>(i) < strips.size()) return strips[static_cast<std::size_t>(i)];
  StripLayout s;
  s.index = i;
  s.lpi = StripLpi(parameters, i);
  s.label = LpiText(s.lpi);
  s.top = StripTop(i);
  return s;
}

std::vector<Rect> ChartLayout::PaintedOverGrating(std::size_t s, std::int64_t y) const {
  std::vector<Rect> over;
  const Rect& grating = strips[s].grating;
  auto add = [&](const Rect& r) {
    if (TakesRow(r, y) && r.x1 < grating.x2 && grating.x1 < r.x2) over.push_back(r);
  };
  add(strips[s].short_marker);
  // What was moved clear of a stamp is painted after the grating.
  if (strips[s].cleared) {
    if (strips[s].label_cell) add(*strips[s].label_cell);
    if (strips[s].long_marker) add(*strips[s].long_marker);
  }
  // Later strips lie lower; strips of one parity reach equally far above their tops, so once a
  // strip's top is further below y than either parity reaches, none after it takes the row.
  std::int64_t reach = 0;
  for (std::size_t j = s + 1; j < strips.size() && j <= s + 2; ++j) reach = std::max(reach, ReachAbove(strips[j]));
  for (std::size_t j = s + 1; j < strips.size() && strips[j].top - reach <= y; ++j) {
    const StripLayout& later = strips[j];
    if (later.label_cell) add(*later.label_cell);
    if (later.long_marker) add(*later.long_marker);
    add(later.grating);
    add(later.short_marker);
  }
  add(band);
  for (const Rect& stamp : stamps) add(stamp);
  for (const Rect& rule : rules) add(rule);
  for (const TextLine& line : text_lines) add(line.cell);
  return over;
}

std::string_view ElementKindName(ElementKind kind) {
  switch (kind) {
    case ElementKind::Label: return "label";
    case ElementKind::Marker: return "marker";
    case ElementKind::Strip: return "strip";
    case ElementKind::Band: return "band";
    case ElementKind::Stamp: return "stamp";
    case ElementKind::Rule: return "rule";
    case ElementKind::MakerLine: return "maker_line";
    case ElementKind::InstructionLine: return "instruction_line";
    case ElementKind::Caption: break;
  }
  return "caption";
}

std::vector<LayoutElement> LayoutElements(const ChartLayout& layout) {
  std::vector<LayoutElement> elements;
  for (const StripLayout& s : layout.strips) {
    const auto label_and_marker = [&] {
      if (s.label_cell) elements.push_back({ElementKind::Label, s.index, *s.label_cell, s.label});
      if (s.long_marker) elements.push_back({ElementKind::Marker, s.index, *s.long_marker, {}});
    };
    if (!s.cleared) label_and_marker();
    elements.push_back({ElementKind::Strip, s.index, s.grating, {}});
    if (s.cleared) label_and_marker();
    elements.push_back({ElementKind::Marker, s.index, s.short_marker, {}});
  }
  elements.push_back({ElementKind::Band, std::nullopt, layout.band, {}});
  for (std::size_t k = 0; k < layout.stamps.size(); ++k)
    elements.push_back({ElementKind::Stamp, static_cast<std::int64_t>(k), layout.stamps[k], {}});
  for (std::size_t k = 0; k < layout.rules.size(); ++k)
    elements.push_back({ElementKind::Rule, static_cast<std::int64_t>(k), layout.rules[k], {}});
  for (const TextLine& line : layout.text_lines) elements.push_back({line.kind, std::nullopt, line.cell, line.text});
  return elements;
}

}  // namespace chart
