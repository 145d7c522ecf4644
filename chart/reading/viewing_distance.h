// The visual LPI of a lens sheet at another distance: from D the lenses, of thickness t and
// refractive index n, sample the chart at the sheet's pitch x (1 + t / (n D)), so a reading at
// the camera's distance D1 becomes L2 = L1 x (1 + t / (n D1)) / (1 + t / (n D2)) at D2.
#pragma once

namespace chart {

struct SheetOptics {
  double thickness_mm = 0;
  double index = 1.53;  // a lens sheet's usual refractive index
};

// What the correction takes, each above its least (0 for distances and thicknesses, 1 for the
// index) and up to these: every front end refuses the rest alike.
inline constexpr double kLargestDistanceCm = 100000;
inline constexpr double kLargestThicknessMm = 50;
inline constexpr double kLargestSheetIndex = 3;

// lpi seen from from_cm as it is seen from to_cm.
double LpiAtDistance(double lpi, double from_cm, double to_cm, const SheetOptics& sheet);

}  // namespace chart
