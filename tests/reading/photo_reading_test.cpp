// The reader against the photo simulator: charts the command makes, photographed under lens
// sheets from many places, read to a tenth of their step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "command_job.h"
#include "job/page_source.h"
#include "photo_simulator.h"
#include "reading/photo_decoder.h"
#include "reading/photo_reading.h"
#include "reading/reading_errors.h"
#include "render_options.h"

namespace {

// A chart as the command makes it from these options: its plan, and the print of its file.
struct Chart {
  chart::ChartPlan plan;
  sim::Print print;
};

Chart MakeChart(std::vector<std::string> args) {
  args.insert(args.begin(), "pitchgrid-render");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  app::Options o = app::ParseArguments(static_cast<int>(argv.size()), argv.data());
  Chart c{app::PlanInMemory(o), {}};
  chart::PageSource source(c.plan.layout);
  const bool turned = c.plan.job.orientation == chart::Orientation::Horizontal;
  const chart::Resolution& r = c.plan.layout.resolution;
  // Across the lenses is the file's x for an upright chart, its y for one turned.
  c.print = turned ? sim::Print::Of(*source.Turned(), r.along, r.across) : sim::Print::Of(*source.Rows(), r.across, r.along);
  return c;
}

struct Case {
  const char* name;
  std::vector<std::string> chart;  // the chart's options
  sim::Sheet sheet;
  sim::Camera camera;
  sim::Look look;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PhotoReadingTest : public testing::TestWithParam<Case> {};

TEST_P(PhotoReadingTest, ReadsWithinATenthOfTheStep) {
  const Case& c = GetParam();
  const Chart made = MakeChart(c.chart);
  const std::vector<std::uint8_t> jpeg = sim::TakePhoto(made.print, c.sheet, c.camera, c.look);
  const chart::GreyPhoto photo = chart::DecodePhoto(jpeg.data(), jpeg.size());
  // PITCHGRID_KEEP_PHOTOS=FOLDER keeps each case's photo there, for a person to look at.
  if (const char* keep = std::getenv("PITCHGRID_KEEP_PHOTOS")) {
    std::ofstream(std::string(keep) + "/" + c.name + ".jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
  const chart::PhotoReading reading = chart::ReadChartPhoto(photo, made.plan.layout);
  const double truth = sim::TracedLpi(made.print, c.sheet, c.camera);
  const double step = std::abs(made.plan.layout.parameters.LpiStep / 1e4);
  std::printf("%s: read %.4f +- %.4f, truth %.4f, error %+.4f, a tenth of the step %.4f\n", c.name, reading.lpi,
              reading.uncertainty, truth, reading.lpi - truth, step / 10);
  EXPECT_NEAR(reading.lpi, truth, step / 10);
  EXPECT_LE(std::abs(reading.lpi - truth), reading.uncertainty);
}

sim::Sheet SheetOf(double lpi, double thickness_mm, bool along_y = true) {
  sim::Sheet s;
  s.lpi = lpi;
  s.thickness_mm = thickness_mm;
  s.lenses_along_y = along_y;
  return s;
}

sim::Camera CameraAt(double distance_cm, double off_centre_deg = 0, double roll_deg = 0) {
  sim::Camera c;
  c.distance_cm = distance_cm;
  c.off_centre_deg = off_centre_deg;
  c.roll_deg = roll_deg;
  return c;
}

sim::Look Glare(double x_in, double y_in) {
  sim::Look look;
  look.glare = {{x_in, y_in}};
  return look;
}

sim::Camera Photo(sim::Camera camera, int width, int height) {
  camera.width = width;
  camera.height = height;
  return camera;
}

// Sheets focused on the print: thickness at least the pitch's half x n / (n - 1).
const Case kCases[] = {
    {"straight_on_600dpi_75lpi", {"--width", "12", "--height", "9", "--dpi", "600", "--lpi", "75", "--step", "0.2"},
     SheetOf(75.13, 0.5), CameraAt(45), {}},
    {"near_off_centre_1200dpi_60lpi", {"--width", "12", "--height", "9", "--dpi", "1200", "--lpi", "60", "--step", "0.2"},
     SheetOf(59.87, 0.7), CameraAt(30, 20), {}},
    {"far_2400dpi_100lpi", {"--width", "12", "--height", "9", "--dpi", "2400", "--lpi", "100", "--step", "0.5"},
     SheetOf(100.9, 0.4), CameraAt(100, 10, 5), {}},
    {"upside_down_40lpi", {"--width", "12", "--height", "9", "--dpi", "600", "--lpi", "40", "--step", "0.3"},
     SheetOf(39.6, 1.0), CameraAt(50, 12, 180), {}},
    {"quarter_turn_1200dpi", {"--width", "12", "--height", "9", "--dpi", "1200", "--lpi", "75", "--step", "0.1"},
     SheetOf(75.06, 0.5), CameraAt(40, 5, 90), {}},
    {"coarse_20lpi_2cm_strips", {"--width", "16", "--height", "16", "--dpi", "600", "--lpi", "20", "--step", "0.5",
      "--strip-height", "2"},
     SheetOf(20.3, 2.0), CameraAt(60, 8, -30), {}},
    {"lenses_across_the_sheet", {"--width", "9", "--height", "12", "--dpi", "600", "--lpi", "50", "--step", "0.2",
      "--orientation", "horizontal"},
     SheetOf(50.27, 0.8, false), CameraAt(45, 10, 20), {}},
    {"glare_over_a_strip", {"--width", "12", "--height", "9", "--dpi", "600", "--lpi", "75", "--step", "0.2"},
     SheetOf(74.88, 0.5), CameraAt(45, 8, 10), Glare(3, 1.6)},
    {"a4_step_0_05", {"--width", "21", "--height", "29.7", "--dpi", "600", "--lpi", "75", "--step", "0.05", "--strips", "58"},
     SheetOf(75.05, 0.5), Photo(CameraAt(45), 1600, 1200), {}},
};

INSTANTIATE_TEST_SUITE_P(Photos, PhotoReadingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each strip is framed in the photo where the camera sees its grating, the chart upright, upside
// down or a quarter turned in the photo: the layout's rectangles through the placement found.
TEST(StripOutlineTest, FramedWhereTheCameraSeesEachGrating) {
  const Chart made = MakeChart({"--width", "12", "--height", "9", "--dpi", "600", "--lpi", "75", "--step", "0.2"});
  const chart::Resolution& dpi = made.plan.layout.resolution;
  for (const double roll : {0.0, 180.0, 90.0}) {
    const sim::Camera camera = CameraAt(45, 6, roll);
    const std::vector<std::uint8_t> jpeg = sim::TakePhoto(made.print, SheetOf(75.13, 0.5), camera, {});
    const chart::PhotoReading reading =
        chart::ReadChartPhoto(chart::DecodePhoto(jpeg.data(), jpeg.size()), made.plan.layout);
    ASSERT_EQ(reading.strips.size(), 18u);
    for (const chart::StripReading& strip : reading.strips) {
      const chart::Rect& g = made.plan.layout.strips[static_cast<std::size_t>(strip.index)].grating;
      const std::pair<std::int64_t, std::int64_t> corners[] = {{g.x1, g.y1}, {g.x2, g.y1}, {g.x2, g.y2}, {g.x1, g.y2}};
      std::array<chart::PlanePoint, 4> seen;
      for (int k = 0; k < 4; ++k) {
        const auto [x, y] = sim::PhotoPoint(made.print, camera, static_cast<double>(corners[k].first) / dpi.across,
                                            static_cast<double>(corners[k].second) / dpi.along);
        seen[k] = {x, y};
      }
      // Across the strip within a quarter of its height; along it within what the page's outline
      // is found to (its corners a few pixels off where the lenses blur its edges).
      const double length = std::hypot(seen[1].x - seen[0].x, seen[1].y - seen[0].y);
      const double height = std::hypot(seen[3].x - seen[0].x, seen[3].y - seen[0].y);
      const double ux = (seen[1].x - seen[0].x) / length, uy = (seen[1].y - seen[0].y) / length;
      for (int k = 0; k < 4; ++k) {
        const double dx = strip.outline[k].x - seen[k].x, dy = strip.outline[k].y - seen[k].y;
        EXPECT_LT(std::abs(-dx * uy + dy * ux), height / 4) << "roll " << roll << ", strip " << strip.index << ", corner " << k;
        EXPECT_LT(std::abs(dx * ux + dy * uy), 10) << "roll " << roll << ", strip " << strip.index << ", corner " << k;
      }
    }
  }
}

}  // namespace
