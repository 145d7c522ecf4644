// simulate_photo: one photo from the tests' simulator, for tests outside C++ (the page's) and for
// a person to look at. Writes the JPEG and prints the print's four corners in its pixels, x,y
// each, (0,0), (W,0), (W,H), (0,H) of the print, one a line, as a person would click them.
//
//   simulate_photo OUT.jpg [--sheet-lpi N] [--sheet-thickness MM] [--distance CM]
//                  [--off-centre DEG] [--azimuth DEG] [--roll DEG] [--size WxH] [--light-ground]
//                  -- [the chart's options, as pitchgrid-render takes them]
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "command_job.h"
#include "job/page_source.h"
#include "photo_simulator.h"
#include "render_options.h"

namespace {

sim::Print PrintOf(std::vector<std::string> args) {
  args.insert(args.begin(), "pitchgrid-render");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  app::Options o = app::ParseArguments(static_cast<int>(argv.size()), argv.data());
  const chart::ChartPlan plan = app::PlanInMemory(o);
  chart::PageSource source(plan.layout);
  const chart::Resolution& r = plan.layout.resolution;
  // The chart for lenses across the sheet is printed turned, as its file is.
  if (plan.job.orientation == chart::Orientation::Horizontal) return sim::Print::Of(*source.Turned(), r.along, r.across);
  return sim::Print::Of(*source.Rows(), r.across, r.along);
}

int Run(int argc, char** argv) {
  if (argc < 2) throw std::invalid_argument("give the photo's file name first");
  const std::string out = argv[1];
  std::map<std::string, std::string> settings;
  bool light_ground = false;
  int at = 2;
  for (; at < argc && std::string(argv[at]) != "--"; ++at) {
    const std::string name = argv[at];
    if (name == "--light-ground") {
      light_ground = true;
    } else if (at + 1 < argc) {
      settings[name] = argv[++at];
    } else {
      throw std::invalid_argument(name + " needs a value");
    }
  }
  const std::vector<std::string> chart(argv + std::min(at + 1, argc), argv + argc);
  const auto number = [&](const char* name, double otherwise) {
    return settings.count(name) ? std::stod(settings.at(name)) : otherwise;
  };
  sim::Sheet sheet;
  sheet.lpi = number("--sheet-lpi", sheet.lpi);
  sheet.thickness_mm = number("--sheet-thickness", sheet.thickness_mm);
  sim::Camera camera;
  camera.distance_cm = number("--distance", camera.distance_cm);
  camera.off_centre_deg = number("--off-centre", camera.off_centre_deg);
  camera.azimuth_deg = number("--azimuth", camera.azimuth_deg);
  camera.roll_deg = number("--roll", camera.roll_deg);
  if (settings.count("--size") && std::sscanf(settings["--size"].c_str(), "%dx%d", &camera.width, &camera.height) != 2)
    throw std::invalid_argument("--size takes WIDTHxHEIGHT");
  sim::Look look;
  if (light_ground) look.ground = 0.86;  // the paper's own: the chart's outline cannot be told from it
  const sim::Print print = PrintOf(chart);
  const std::vector<std::uint8_t> jpeg = sim::TakePhoto(print, sheet, camera, look);
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + out);
  for (const auto& [x, y] : sim::PrintCorners(print, camera)) std::printf("%.2f,%.2f\n", x, y);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "simulate_photo: %s\n", e.what());
    return 1;
  }
}
