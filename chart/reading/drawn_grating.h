// A strip's grating as the page's pixels draw it. Each line starts on a whole pixel, so a
// grating whose period is no whole number of pixels runs at the nearest whole period and slips a
// pixel now and then; near an LPI whose period is a whole number of pixels (75 at 600 DPI) the
// slips come an inch or more apart, and a strip's bands follow them, not its LPI alone.
#pragma once

#include <vector>

#include "drawing/chart_layout.h"
#include "drawing/raster.h"

namespace chart {

class DrawnGratings {
public:
  explicit DrawnGratings(const ChartLayout& layout);

  // The phase of strip's lines as drawn less lpi x (cycles), at n points (j + 0.5) / n along its
  // grating: 0 for a grating drawn exactly at its LPI, whose first line starts at its left edge.
  std::vector<double> PhaseSteps(const StripLayout& strip, std::size_t n) const;

private:
  const ChartLayout& layout_;
  Raster master_;
};

}  // namespace chart
