// Which way round the chart lies in its outline: the four turns of the page tried against what
// the layout puts outside the gratings (labels, markers, stamps, text), the best one kept.
#pragma once

#include <array>

#include "drawing/chart_layout.h"
#include "reading/grey_photo.h"
#include "reading/homography.h"

namespace chart {

struct ChartPlacement {
  Homography to_photo;                // layout pixels (a pixel's corner at its whole coordinates) to photo pixels
  std::array<PlanePoint, 4> corners;  // the layout's corners (0,0), (W,0), (W,H), (0,H) in the photo
  double match = 0;                   // correlation of the photo with the layout's marks, -1 to 1
};

// The placement of the layout on outline (four photo points clockwise as seen, from
// FindPageOutline or given by hand): a page turned any way, upright or for lenses across the
// sheet, is tried all four ways round. Raises ReadingError ChartNotFound where no way round
// looks like the chart.
ChartPlacement PlaceChart(const GreyPhoto& photo, const ChartLayout& layout, const std::array<PlanePoint, 4>& outline);

}  // namespace chart
