// The field of all strips' bands: strips that show less than a band along them still place the
// tip, held to the phase every strip starts with, and a strip under glare is left out.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "reading/band_field.h"

namespace {

constexpr double kTau = 6.283185307179586;
constexpr double kTip = 75.0371, kLength = 7.5;

// Strips of 74.76 to 75.32 LPI: their grey along kLength inches, bands of k (s - tip) per inch
// starting in phase at the left edge, over light falling off along the strip, with noise.
struct Strips {
  std::vector<chart::StripSamples> samples;
  std::vector<double> lpis;

  Strips() {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 3);
    for (int i = 0; i <= 56; ++i) {
      const double s = 74.76 + 0.01 * i;
      chart::StripSamples strip;
      strip.length = kLength;
      for (int j = 0; j < 600; ++j) {
        const double x = (j + 0.5) / 600 * kLength, phase = kTau * ((s - kTip) * x + 0.3);
        strip.middle.push_back(120 - 3 * x + 60 * std::cos(phase) + 15 * std::cos(2 * phase) + noise(random));
      }
      samples.push_back(strip);
      lpis.push_back(s);
    }
  }

  // The field from a V whose tip is off by a little, counting only strips of 1.5 bands or more.
  chart::BandField Fit(int strong_wanted = 100) const {
    std::vector<chart::FieldStrip> strips;
    chart::VFit start;
    start.lpi = kTip + 0.004, start.slope = 1, start.centre = 75.04;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      strips.push_back({lpis[i], &samples[i], 3, true});
      const bool strong = std::abs(lpis[i] - kTip) * kLength >= 1.5 && start.counted < strong_wanted;
      start.weights.push_back(strong ? 1 : 0);
      start.counted += strong;
    }
    return chart::FitBandField(strips, start);
  }
};

TEST(BandFieldTest, ReadsTheTipWhereStripsShowFewBands) {
  const chart::BandField field = Strips().Fit();
  ASSERT_GT(field.counted, 50);  // the strips near the tip count too
  EXPECT_NEAR(field.lpi, kTip, 0.0005);
  EXPECT_LE(std::abs(field.lpi - kTip), field.uncertainty);
  EXPECT_NEAR(field.slope, 1, 0.005);
}

TEST(BandFieldTest, LeavesOutAStripUnderGlare) {
  Strips strips;
  std::vector<double>& glared = strips.samples[30].middle;  // 75.06, near the tip
  for (std::size_t j = 0; j < glared.size(); ++j) glared[j] += 150 * std::exp(-std::pow((j - 300.0) / 60, 2));
  const chart::BandField field = strips.Fit();
  ASSERT_GT(field.counted, 0);
  EXPECT_EQ(field.weights[30], 0);
  EXPECT_GT(field.weights[29], 0);
  EXPECT_NEAR(field.lpi, kTip, 0.0005);
}

TEST(BandFieldTest, NeedsStripsThatTellTheirPhase) {
  EXPECT_EQ(Strips().Fit(3).counted, 0);
}

}  // namespace
