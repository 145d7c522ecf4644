// A strip's grating as the page's pixels draw it: at 600 DPI a 75 LPI line is 8 pixels, so the
// strips near 75 LPI run at exactly 75 and slip a pixel now and then, which the reader must know.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_job.h"
#include "reading/drawn_grating.h"
#include "render_options.h"

namespace {

chart::ChartPlan PlanOf(std::vector<std::string> args) {
  args.insert(args.begin(), "pitchgrid-render");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  app::Options options = app::ParseArguments(static_cast<int>(argv.size()), argv.data());
  return app::PlanInMemory(options);
}

// The least-squares slope of steps against inches along the strip.
double SlopeOf(const std::vector<double>& steps, double length) {
  const double n = static_cast<double>(steps.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t j = 0; j < steps.size(); ++j) {
    const double x = (j + 0.5) / n * length;
    sx += x, sy += steps[j], sxx += x * x, sxy += x * steps[j];
  }
  return (sxy - sx * sy / n) / (sxx - sx * sx / n);
}

TEST(DrawnGratingsTest, FollowTheLinesThePixelsDraw) {
  const chart::ChartPlan plan = PlanOf({"--width", "21", "--height", "29.7", "--dpi", "600", "--lpi", "75", "--step",
                                        "0.01", "--strips", "58"});
  const chart::ChartLayout& layout = plan.layout;
  const chart::DrawnGratings drawn(layout);
  for (const chart::StripLayout& strip : layout.strips) {
    const std::vector<double> steps = drawn.PhaseSteps(strip, 1000);
    const double length = static_cast<double>(strip.grating.x2 - strip.grating.x1) / layout.resolution.across;
    const auto [low, high] = std::minmax_element(steps.begin(), steps.end());
    // A line starts within a pixel (an eighth of a line at 75 LPI) of where its LPI puts it, and
    // its width, a pixel or two, moves its middle half a pixel more.
    EXPECT_LE(*high - *low, 1.5 / 8 + 0.01) << strip.label;
    if (strip.lpi == 750000) {
      EXPECT_LT(*high - *low, 1e-9) << "eight pixels a line: no slip";
    }
    // 74.99 LPI drawn as 75 the whole strip long: 0.01 lines more each inch than its LPI.
    if (strip.lpi == 749900) {
      EXPECT_NEAR(SlopeOf(steps, length), 0.01, 0.001);
    }
  }
}

}  // namespace
