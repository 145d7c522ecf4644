#include "reading/drawn_grating.h"

#include <algorithm>

#include "drawing/master_stripe.h"

namespace chart {

DrawnGratings::DrawnGratings(const ChartLayout& layout)
    : layout_(layout), master_(MakeMasterStripe(layout.geometry)) {}

std::vector<double> DrawnGratings::PhaseSteps(const StripLayout& strip, std::size_t n) const {
  std::vector<double> steps(n, 0);
  const Rect& g = strip.grating;
  const std::int64_t width = g.x2 - g.x1;
  if (n == 0 || width <= 0 || g.x1 < 0 || g.x2 > layout_.geometry.PageWidth) return steps;
  // The row as the painter stretches it, and the middle of each line on it (pixels from the
  // grating's left edge): line m's middle is phase m + its half width.
  Raster row(layout_.geometry.PageWidth, 1);
  row.brush = Colour::White;
  row.Fill();
  row.PutRows(row.Stretched(g.x1, g.x2, master_, {0, 0, strip.source_span, 1}), 0, 1);
  std::vector<double> middles;
  for (std::int64_t x = g.x1; x < g.x2;) {
    if (row.Pixel(x, 0) == Colour::White) { ++x; continue; }
    const std::int64_t start = x;
    while (x < g.x2 && row.Pixel(x, 0) == Colour::Black) ++x;
    middles.push_back((start + x) / 2.0 - g.x1);
  }
  if (middles.size() < 2) return steps;
  const double lpi = static_cast<double>(strip.lpi) / 1e4, dpi = layout_.resolution.across;
  const double half = static_cast<double>(layout_.geometry.RunLength) / layout_.geometry.CycleLength / 2;
  std::size_t m = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double x = (j + 0.5) / n * static_cast<double>(width);  // pixels
    while (m + 2 < middles.size() && middles[m + 1] <= x) ++m;
    // Between two lines' middles the phase runs evenly; before the first and past the last, on.
    const double phase = m + half + (x - middles[m]) / (middles[m + 1] - middles[m]);
    steps[j] = phase - lpi * x / dpi;
  }
  return steps;
}

}  // namespace chart
