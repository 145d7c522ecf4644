// A chart read from a photo of it under the lens sheet: the chart found, each strip's bands
// measured along its length, the V of their frequencies fitted. The layout is the one the chart
// was made from, so every place and LPI comes from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "drawing/chart_layout.h"
#include "reading/grey_photo.h"
#include "reading/homography.h"

namespace chart {

struct StripReading {
  std::int32_t index = 0;
  double lpi = 0;        // as drawn
  double frequency = 0;  // its bands, cycles per inch of the chart
  double weight = 0;     // its share in the reading, 0 where set aside
  std::array<PlanePoint, 4> outline;  // its grating's corners in the photo, as the page's corners go
};

struct PhotoReading {
  double lpi = 0;          // the lenses' visual LPI, as seen from the camera's distance
  double uncertainty = 0;  // about 95 % of readings fall this close to the truth
  double slope = 0;        // bands per inch for each LPI a strip is off: the lenses' magnification
  double slant = 0;        // degrees the lenses are turned against the chart's lines
  std::vector<StripReading> strips;  // every strip on the page, top to bottom
  std::array<PlanePoint, 4> corners; // the page's corners (0,0), (W,0), (W,H), (0,H) of the layout, in the photo
};

// The largest turn of the sheet against the chart's lines that is read; beyond it the reading
// would be that of the lenses across the chart's lines, not their own.
inline constexpr double kLargestSlant = 0.75;

// Reads the chart of layout from photo. corners, where given, are the page's four corners in
// photo pixels in any order (a front end's clicks); otherwise the page is found. Raises
// ReadingError: ChartNotFound, BadCorners, TooBlurred, SheetTurned or OutOfRange.
PhotoReading ReadChartPhoto(const GreyPhoto& photo, const ChartLayout& layout,
                            const std::optional<std::array<PlanePoint, 4>>& corners = std::nullopt);

}  // namespace chart
