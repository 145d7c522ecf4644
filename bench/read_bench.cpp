// pitchgrid-read's work on a phone's photo: a 12-megapixel JPEG of the default chart (A4 at 1200
// DPI, 75 LPI, step 0.1) under a lens sheet, made once by the tests' photo simulator, then
// decoded and read on one core. Its stages apart: the decoding, and the reading of the pixels;
// and the same photo of a fine pass (step 0.01).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "command_job.h"
#include "job/page_source.h"
#include "photo_simulator.h"
#include "reading/photo_decoder.h"
#include "reading/photo_reading.h"
#include "render_options.h"

namespace {

struct Scene {
  chart::ChartPlan plan;
  std::vector<std::uint8_t> jpeg;
};

Scene MakeScene(const char* step) {
  std::vector<std::string> args{"pitchgrid-read", "--width", "21", "--height", "29.7", "--strips", "58", "--step", step};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  app::Options o = app::ParseArguments(static_cast<int>(argv.size()), argv.data());
  Scene s{app::PlanInMemory(o), {}};
  chart::PageSource source(s.plan.layout);
  const sim::Print print = sim::Print::Of(*source.Rows(), s.plan.layout.resolution.across, s.plan.layout.resolution.along);
  sim::Sheet sheet;
  sheet.lpi = 75.04;
  sim::Camera camera;
  camera.width = 4000;
  camera.height = 3000;
  camera.off_centre_deg = 10;
  camera.roll_deg = 92;
  camera.fill = 0.9;
  sim::Look look;
  look.blur_px = 1.5;
  s.jpeg = sim::TakePhoto(print, sheet, camera, look);
  return s;
}

const Scene& TwelveMegapixels() {
  static const Scene scene = MakeScene("0.1");
  return scene;
}

// A fine pass, step 0.01: the strips show two bands at most, and the field of their phases reads it.
const Scene& FinePass() {
  static const Scene scene = MakeScene("0.01");
  return scene;
}

// The photo decoded and read, whole, as pitchgrid-read reads it.
void BM_ReadPhoto(benchmark::State& state, const Scene& (*scene)()) {
  const Scene& s = scene();
  double lpi = 0;
  for (auto _ : state) {
    const chart::GreyPhoto photo = chart::DecodePhoto(s.jpeg.data(), s.jpeg.size());
    lpi = chart::ReadChartPhoto(photo, s.plan.layout).lpi;
    benchmark::DoNotOptimize(lpi);
  }
  state.counters["lpi"] = lpi;
}
BENCHMARK_CAPTURE(BM_ReadPhoto, twelve_megapixels, TwelveMegapixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadPhoto, fine_pass, FinePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodePhoto(benchmark::State& state) {
  const Scene& s = TwelveMegapixels();
  for (auto _ : state) benchmark::DoNotOptimize(chart::DecodePhoto(s.jpeg.data(), s.jpeg.size()).pixels.data());
}
BENCHMARK(BM_DecodePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPixels(benchmark::State& state) {
  const Scene& s = TwelveMegapixels();
  const chart::GreyPhoto photo = chart::DecodePhoto(s.jpeg.data(), s.jpeg.size());
  for (auto _ : state) benchmark::DoNotOptimize(chart::ReadChartPhoto(photo, s.plan.layout).lpi);
}
BENCHMARK(BM_ReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
