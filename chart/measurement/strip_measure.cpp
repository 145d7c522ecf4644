#include "measurement/strip_measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/errors.h"

namespace chart {
namespace {

struct Run {
  std::int64_t x1 = 0, x2 = 0;
};

// Whether the run, or a column beside it, lies under something drawn over the grating: a rule
// that crosses a run merges with it, and a cell cuts the runs it reaches.
bool NearCovered(const Run& run, const std::vector<Rect>& covered) {
  return std::any_of(covered.begin(), covered.end(),
                     [&](const Rect& c) { return run.x1 - 1 < c.x2 && c.x1 < run.x2 + 1; });
}

// The 64 pixels of row from column x on, the leftmost in the top bit and 1 for white; pixels
// past the row's last byte read as white.
std::uint64_t PixelsFrom(const std::uint8_t* row, std::size_t row_bytes, std::int64_t x) {
  std::uint8_t bytes[8];
  std::memset(bytes, 0xFF, sizeof bytes);
  const auto at = static_cast<std::size_t>(x / 8);
  std::memcpy(bytes, row + at, std::min<std::size_t>(sizeof bytes, row_bytes - at));
  std::uint64_t word = 0;
  for (const std::uint8_t b : bytes) word = word << 8 | b;
  return word << (x % 8);
}

// The first column in [x, to) whose pixel is black (or white, for black == false), found a word
// at a time: a grating row is mostly long runs of one colour.
std::int64_t NextOf(const std::uint8_t* row, std::size_t row_bytes, std::int64_t x, std::int64_t to, bool black) {
  while (x < to) {
    const int shift = static_cast<int>(x % 8);
    std::uint64_t wanted = PixelsFrom(row, row_bytes, x);
    if (black) wanted = ~wanted;
    wanted &= ~std::uint64_t{0} << shift;  // the bits shifted in are no pixels
    if (wanted != 0) return std::min(to, x + __builtin_clzll(wanted));
    x += 64 - shift;
  }
  return to;
}

// The black runs of row y wholly inside [from, to), less those near anything drawn over them.
std::vector<Run> CleanRuns(PageRows& page, std::int64_t y, std::int64_t from, std::int64_t to,
                           const std::vector<Rect>& covered) {
  std::vector<Run> runs;
  const std::uint8_t* row = page.Row(y);
  const std::size_t bytes = page.RowBytes();
  for (std::int64_t x = NextOf(row, bytes, from, to, true); x < to; x = NextOf(row, bytes, x, to, true)) {
    const Run run{x, NextOf(row, bytes, x, to, false)};
    if (run.x1 > from && run.x2 < to && !NearCovered(run, covered)) runs.push_back(run);
    x = run.x2;
  }
  return runs;
}

// std::round without the library call where v is well inside the 64-bit range: a chart has
// thousands of runs. Exact: v less its integral part loses no bits.
Extended RoundHalfAway(Extended v) {
  if (!(Abs(v) < 0x1p62L)) return std::round(static_cast<long double>(v));
  const auto whole = static_cast<std::int64_t>(v);
  const Extended part = v - static_cast<Extended>(whole);
  return static_cast<Extended>(whole + (part >= 0.5L) - (part <= -0.5L));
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
    line[k] = RoundHalfAway((centre[k] - left) / pitch - 1.0L / 12);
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

StripMeasure MeasureStrip(PageRows& page, const ChartLayout& layout, std::int32_t i) {
  const ChartGeometry& g = layout.geometry;
  const std::int32_t dpi = layout.parameters.Dpi;
  const StripLayout strip = layout.StripAt(i);
  StripMeasure m;
  m.index = i;
  m.lpi = strip.lpi;
  m.label = strip.label;
  // Rows are at the resolution along the lenses, the runs' columns at the one across them.
  m.top_mm = static_cast<double>(Divide(static_cast<Extended>(strip.top), layout.resolution.along) * 25.4L);
  m.rows = strip.rows;
  if (!m.rows) return m;
  const std::int64_t y = m.rows->first + (m.rows->last - m.rows->first) / 2;
  const std::int64_t from = std::max<std::int64_t>(strip.grating.x1, 0);
  const std::int64_t to = std::min(strip.grating.x2, g.PageWidth);
  const std::vector<Run> runs =
      CleanRuns(page, y, from, to, layout.PaintedOverGrating(static_cast<std::size_t>(i), y));
  m.runs = static_cast<std::int64_t>(runs.size());
  m.measured_lpi = FittedLpi(runs, strip.grating.x1, dpi, m.lpi);
  return m;
}

}  // namespace

ChartMeasure MeasureStrips(PageRows& page, const ChartLayout& layout) {
  const ChartParameters& p = layout.parameters;
  if (p.Dpi <= 0 || layout.resolution.along <= 0) throw ChartError("A chart at a DPI of 0 or less has no strips to measure", ChartError::Kind::BadDpi);
  if (page.Width() != layout.geometry.PageWidth || page.Height() != layout.geometry.PageHeight)
    throw ChartError("The page to measure is not the chart of these entries");
  ChartMeasure result;
  const std::int32_t listed = std::clamp(p.StripCount, 0, kMaxListedStrips);
  result.strips.reserve(static_cast<std::size_t>(listed));
  for (std::int32_t i = 0; i < listed; ++i) {
    result.strips.push_back(MeasureStrip(page, layout, i));
    const StripMeasure& m = result.strips.back();
    if (!m.measured_lpi) continue;
    const double difference = std::abs(*m.measured_lpi - static_cast<double>(m.lpi) / 10000);
    result.largest_difference = std::max(result.largest_difference.value_or(0), difference);
  }
  return result;
}

}  // namespace chart
