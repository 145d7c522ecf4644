// The bands of every strip fitted at once. A strip drawn at s LPI under lenses of visual LPI L
// shows bands whose phase along it is k (s - L) x + psi(s), x inches from the gratings' common
// left edge: every grating starts there with a black line, so all strips' bands start nearly in
// phase, psi changing only slowly down the chart (a sheet turned a little, the camera's
// perspective). Held to that, a strip showing less than one band still tells how far its bands
// moved along it, which its frequency alone cannot: the strips near the V's tip count too.
#pragma once

#include <vector>

#include "reading/strip_bands.h"
#include "reading/v_fit.h"

namespace chart {

struct FieldStrip {
  double lpi = 0;                         // as drawn
  const StripSamples* samples = nullptr;  // its grey along its length
  double noise = 0;                       // what its own bands' fit left, root mean square
  bool usable = false;                    // false for strips the V set aside (glare, a finger)
};

struct BandField {
  double lpi = 0;          // the tip
  double slope = 0;        // k
  double uncertainty = 0;  // about 95 %, as the V's
  std::vector<double> weights;  // each strip's share, 0 for those left out, as given
  int counted = 0;              // strips that count; 0 where the field could not be fitted
};

// Starts from the V fitted to the strips' frequencies. Returns counted 0 where too few strips
// show bands enough to tell their phase.
BandField FitBandField(const std::vector<FieldStrip>& strips, const VFit& start);

}  // namespace chart
