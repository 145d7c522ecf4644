// The V of band frequencies over the strips: a strip drawn at s LPI under lenses of visual LPI L
// shows |s - L| x k bands per inch (k the lenses' magnification of the chart, about 1), so the
// V's tip is the reading. Fitted robustly, so strips lost to glare, shadow or a finger weigh
// nothing, with an uncertainty from what the strips that count leave unexplained.
#pragma once

#include <vector>

namespace chart {

struct VPoint {
  double lpi = 0;        // the strip's
  double frequency = 0;  // its bands, cycles per inch
  double weight = 0;     // trust in the frequency (inverse variance, up to one factor); 0 leaves it out
};

struct VFit {
  double lpi = 0;          // the tip
  double slope = 0;        // k
  double drift = 0;        // g: the slope is k (1 + g (s - centre))
  double centre = 0;       // LPI
  double uncertainty = 0;  // about 95 % of readings fall within this of the truth
  std::vector<double> weights;  // each point's share in the fit, 0 for those set aside, as given
  int counted = 0;              // points that count
};

// What no residual shows, as a share of the reading: the lenses' visual LPI itself changes across
// the chart with the camera's perspective, by some hundred-thousandths of it on the simulated photos.
inline constexpr double kSystematicShare = 5e-5;

// The two-sided 95 % point of Student's t for this many degrees of freedom.
double StudentFactor(int freedom);

// Needs four points of weight above 0 on the arms; returns counted 0 where fewer count.
VFit FitV(const std::vector<VPoint>& points);

}  // namespace chart
