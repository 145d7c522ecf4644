// The bands a strip shows under the lens sheet: sampled along the strip's length in the photo,
// their frequency measured, and the phase along the strip's upper and lower parts compared.
#pragma once

#include <vector>

#include "drawing/chart_layout.h"
#include "reading/grey_photo.h"
#include "reading/homography.h"

namespace chart {

// A strip's grey along its length: the middle of its height, and its upper and lower parts apart.
struct StripSamples {
  double length = 0;  // inches along the strip, from its grating's left edge to its right
  std::vector<double> middle, upper, lower;  // at (j + 0.5) / size x length
  std::vector<double> steps;  // the grating's phase as drawn less its LPI's there (cycles); empty: none
};

StripSamples SampleStrip(const GreyPhoto& photo, const ChartLayout& layout, const StripLayout& strip,
                         const Homography& to_photo);

struct StripBands {
  double frequency = 0;  // cycles per inch of the chart, along the strip
  double amplitude = 0;  // of the bands' fundamental, in grey levels
  double noise = 0;      // what the bands leave unexplained, root mean square
  double cycles = 0;     // bands over the strip's length
  double slant = 0;      // cycles the bands on the upper part lead those on the lower part
  double weight = 0;     // how far the frequency is to be trusted: 0 for fewer than one band
};

// The bands' frequency between one band over the strip's length and highest (cycles per inch):
// a periodogram finds the strongest, a least-squares fit of bands with their first harmonics over
// a slow change of light refines it, and a frequency whose half explains the grey better (the
// strongest being a harmonic) gives way to that half.
StripBands MeasureBands(const StripSamples& samples, double highest);

}  // namespace chart
