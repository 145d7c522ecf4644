#include "measurement/strip_measure.h"

#include <algorithm>
#include <cmath>

#include "drawing/corner_stamp.h"
#include "drawing/text.h"
#include "parameters/errors.h"

namespace chart {
namespace {

// Columns [x1, x2) of one page row.
struct Columns {
  std::int64_t x1 = 0, x2 = 0;
};

struct Run {
  std::int64_t x1 = 0, x2 = 0;
};

// The rows the grating of strip i covers on the page: its top to two rows above the next strip.
std::optional<RowSpan> GratingRows(const ChartGeometry& g, std::int32_t i) {
  const std::int64_t top = i * g.StripPitch;
  const std::int64_t last = std::min(top + g.StripPitch - 3, g.PageHeight - 1);
  if (top < 0 || top >= g.PageHeight || last < top) return std::nullopt;
  return RowSpan{top, last};
}

// Everything drawn over the gratings after them, as the columns it takes on row y: the reference
// band, the corner stamps, the inch rules and the two text cells. Strip labels and markers lie
// left of the strips or below the row of an earlier strip, so they never reach a grating's row.
std::vector<Columns> CoveredColumns(const ChartParameters& p, const ChartGeometry& g, const Font& font,
                                    std::int64_t y) {
  std::vector<Columns> covered;
  auto add_if_on_row = [&](const Rect& r) {
    if (y >= r.y1 && y < r.y2 && r.x1 < r.x2) covered.push_back({r.x1, r.x2});
  };
  add_if_on_row({Round(Checked(g.PageWidth - Divide(p.Dpi, 8))), 0, g.PageWidth, g.PageHeight});
  const std::int64_t s = CornerStamp().Width(), pw = g.PageWidth, ph = g.PageHeight;
  for (const Rect& stamp : {Rect{0, 0, s, s}, Rect{0, ph - s, s, ph}, Rect{pw - s, ph - s, pw, ph}, Rect{pw - s, 0, pw, s}})
    add_if_on_row(stamp);
  std::int64_t x = g.LeftMargin + p.Dpi;
  do {
    add_if_on_row({x, 0, x + g.RuleWidth, g.PageHeight - 1});
    x += p.Dpi;
  } while (p.Dpi > 0 && x <= g.LeftMargin + g.StripWidth);
  const std::int64_t height = TextHeight(font);
  const std::int64_t maker_x = Round(Divide(g.PageWidth, 2)) - 392;
  add_if_on_row({maker_x, 32, maker_x + TextWidth(font, kMakerLine), 32 + height});
  const std::int64_t line_x = g.LeftMargin + 800, line_y = g.PageHeight - 10 - g.StripPitch;
  add_if_on_row({line_x, line_y, line_x + TextWidth(font, kInstructionLine), line_y + height});
  return covered;
}

// Whether the run, or a column beside it, lies under something drawn over the grating: a rule
// that crosses a run merges with it, and a cell cuts the runs it reaches.
bool NearCovered(const Run& run, const std::vector<Columns>& covered) {
  return std::any_of(covered.begin(), covered.end(),
                     [&](const Columns& c) { return run.x1 - 1 < c.x2 && c.x1 < run.x2 + 1; });
}

// The black runs of row y wholly inside [from, to), less those near anything drawn over them.
std::vector<Run> CleanRuns(const Raster& page, std::int64_t y, std::int64_t from, std::int64_t to,
                           const std::vector<Columns>& covered) {
  std::vector<Run> runs;
  for (std::int64_t x = from; x < to;) {
    if (page.Pixel(x, y) == Colour::White) {
      ++x;
      continue;
    }
    Run run{x, x};
    while (run.x2 < to && page.Pixel(run.x2, y) == Colour::Black) ++run.x2;
    if (run.x1 > from && run.x2 < to && !NearCovered(run, covered)) runs.push_back(run);
    x = run.x2;
  }
  return runs;
}

// Least squares through (line number, run centre); centred sums keep the long lines exact.
// Line numbers come from the nominal pitch: a line's black sixth is centred a twelfth of a pitch
// after the line's start. None when runs share a line, which only a pitch too fine to draw gives.
std::optional<double> FittedLpi(const std::vector<Run>& runs, std::int64_t left, std::int32_t dpi,
                                std::int64_t lpi) {
  if (static_cast<std::int64_t>(runs.size()) < kMinMeasuredRuns || dpi <= 0 || lpi <= 0) return std::nullopt;
  const Extended pitch = static_cast<Extended>(dpi) * 10000 / lpi;
  std::vector<Extended> line(runs.size()), centre(runs.size());
  Extended line_mean = 0, centre_mean = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    centre[k] = static_cast<Extended>(runs[k].x1 + runs[k].x2) / 2;
    line[k] = std::round((centre[k] - left) / pitch - 1.0L / 12);
    if (k > 0 && line[k] <= line[k - 1]) return std::nullopt;
    line_mean += line[k];
    centre_mean += centre[k];
  }
  line_mean /= static_cast<Extended>(runs.size());
  centre_mean /= static_cast<Extended>(runs.size());
  Extended sxy = 0, sxx = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    sxy += (line[k] - line_mean) * (centre[k] - centre_mean);
    sxx += (line[k] - line_mean) * (line[k] - line_mean);
  }
  if (sxy <= 0) return std::nullopt;
  return static_cast<double>(dpi * sxx / sxy);
}

StripMeasure MeasureStrip(const Raster& page, const ChartParameters& p, const ChartGeometry& g,
                          const Font& font, std::int32_t i) {
  StripMeasure m;
  m.index = i;
  m.lpi = StripLpi(p, i);
  m.label = LpiText(m.lpi);
  m.top_mm = static_cast<double>(Divide(static_cast<Extended>(i) * g.StripPitch, p.Dpi) * 25.4L);
  m.rows = GratingRows(g, i);
  if (!m.rows) return m;
  const std::int64_t y = m.rows->first + (m.rows->last - m.rows->first) / 2;
  const std::int64_t from = std::max<std::int64_t>(g.LeftMargin, 0);
  const std::int64_t to = std::min(g.LeftMargin + g.StripWidth, g.PageWidth);
  const std::vector<Run> runs = CleanRuns(page, y, from, to, CoveredColumns(p, g, font, y));
  m.runs = static_cast<std::int64_t>(runs.size());
  m.measured_lpi = FittedLpi(runs, g.LeftMargin, p.Dpi, m.lpi);
  return m;
}

}  // namespace

ChartMeasure MeasureStrips(const Raster& page, const ChartParameters& p, const ChartGeometry& g,
                           int pixels_per_inch) {
  if (p.Dpi <= 0) throw ChartError("A chart at a DPI of 0 or less has no strips to measure", ChartError::Kind::BadDpi);
  if (page.Width() != g.PageWidth || page.Height() != g.PageHeight)
    throw ChartError("The page to measure is not the chart of these entries");
  const Font font{static_cast<int>(g.LabelSize), pixels_per_inch};
  ChartMeasure result;
  const std::int32_t listed = std::clamp(p.StripCount, 0, kMaxListedStrips);
  result.strips.reserve(static_cast<std::size_t>(listed));
  for (std::int32_t i = 0; i < listed; ++i) {
    result.strips.push_back(MeasureStrip(page, p, g, font, i));
    const StripMeasure& m = result.strips.back();
    if (!m.measured_lpi) continue;
    const double difference = std::abs(*m.measured_lpi - static_cast<double>(m.lpi) / 10000);
    result.largest_difference = std::max(result.largest_difference.value_or(0), difference);
  }
  return result;
}

}  // namespace chart
