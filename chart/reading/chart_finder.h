// Where the chart's page lies in a photo: the outline of the sheet of paper against what it lies
// on, as four corners.
#pragma once

#include <array>

#include "reading/grey_photo.h"
#include "reading/homography.h"

namespace chart {

// The page's four corners in photo pixels (a pixel's centre at +0.5), clockwise as seen, the
// first anywhere: the largest light region that the darker ground around the photo's edges does
// not reach, made a quadrilateral. Raises ReadingError ChartNotFound where there is none.
std::array<PlanePoint, 4> FindPageOutline(const GreyPhoto& photo);

// The same four points ordered clockwise as seen, the first anywhere: corners given by hand in
// any order. Raises ReadingError BadCorners for points that make no quadrilateral.
std::array<PlanePoint, 4> Clockwise(std::array<PlanePoint, 4> corners);

}  // namespace chart
