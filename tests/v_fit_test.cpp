// The V fit: its tip from strips on both arms or one, strips lost to glare set aside, and an
// uncertainty that covers the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "reading/v_fit.h"

namespace {

using chart::VPoint;

// Strips from first to last LPI at step, their bands k |s - tip| with Gaussian noise of sd.
std::vector<VPoint> Strips(double first, double last, double step, double tip, double k, double sd, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, sd);
  std::vector<VPoint> points;
  for (double s = first; s <= last + step / 2; s += step) points.push_back({s, k * std::abs(s - tip) + noise(random), 1});
  return points;
}

struct FitCase {
  const char* name;
  std::vector<VPoint> points;
  double tip;
  double within;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class VFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(VFitTest, FindsTheTipAndCoversIt) {
  const FitCase& c = GetParam();
  const chart::VFit fit = chart::FitV(c.points);
  ASSERT_GT(fit.counted, 0);
  EXPECT_NEAR(fit.lpi, c.tip, c.within);
  EXPECT_LE(std::abs(fit.lpi - c.tip), fit.uncertainty);
}

// Two strips under glare show the glare's own slow change, not their bands.
std::vector<VPoint> WithGlare() {
  std::vector<VPoint> p = Strips(74, 76, 0.1, 75.037, 1.0007, 0.002);
  p[3].frequency = 0.05;
  p[4].frequency = 2.5;
  return p;
}

// Strips too close to the tip to show a band carry no weight.
std::vector<VPoint> WithUnweighted() {
  std::vector<VPoint> p = Strips(74, 76, 0.1, 75.037, 1.0, 0.002);
  for (VPoint& v : p)
    if (std::abs(v.lpi - 75.037) < 0.2) v.weight = 0, v.frequency = 0.7;
  return p;
}

const FitCase kFits[] = {
    {"both_arms", Strips(74, 76, 0.1, 75.037, 1.0007, 0.002), 75.037, 0.003},
    {"one_arm", Strips(74, 75, 0.05, 75.21, 0.999, 0.002), 75.21, 0.01},
    {"glare_on_two_strips", WithGlare(), 75.037, 0.003},
    {"unweighted_near_the_tip", WithUnweighted(), 75.037, 0.003},
    {"noisier", Strips(40, 42, 0.2, 41.33, 1.002, 0.01, 11), 41.33, 0.02},
};

INSTANTIATE_TEST_SUITE_P(Fits, VFitTest, testing::ValuesIn(kFits),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(VFitTest, SetsAsideWhatGlareSpoilt) {
  const chart::VFit fit = chart::FitV(WithGlare());
  EXPECT_EQ(fit.weights[3], 0);
  EXPECT_EQ(fit.weights[4], 0);
  EXPECT_GT(fit.weights[0], 0);
}

TEST(VFitTest, TooFewStripsGiveNoFit) {
  std::vector<VPoint> p = Strips(74, 76, 0.1, 75.037, 1.0, 0.002);
  for (std::size_t i = 3; i < p.size(); ++i) p[i].weight = 0;
  EXPECT_EQ(chart::FitV(p).counted, 0);
}

}  // namespace
