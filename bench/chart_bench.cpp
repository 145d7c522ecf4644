// DrawTestChart against the floor of any chart: filling a page of the same size once; the work
// done on a drawn page: the preview, the strip measurement and the lens view; and the pictures
// from painted bands, as a chart job makes them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drawing/painted_rows.h"
#include "pictures/preview.h"
#include "drawing/renderer.h"
#include "files/chart_file.h"
#include "job/page_source.h"
#include "pictures/lens_view.h"
#include "measurement/strip_measure.h"

namespace {

void DrawDefault(chart::Raster& page, int dpi) {
  chart::DrawTestChart(dpi, 58, page, 210000, 290000, 750000, 1000);
}

// Both cases run on a page whose memory was touched before timing, as the window keeps its page.
void BM_DrawTestChart(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  chart::Raster page;
  DrawDefault(page, dpi);
  for (auto _ : state) {
    DrawDefault(page, dpi);
    benchmark::DoNotOptimize(page.Row(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.StrideWords() * 8 * page.Height()));
}
BENCHMARK(BM_DrawTestChart)->Arg(300)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

// A narrow, tall page of a dense pattern: thousands of strips, each a few hundred pixels wide
// holding some 17000 lens lines, where a copy costs per destination column rather than per line.
void BM_DrawNarrowTallChart(benchmark::State& state) {
  chart::Raster page;
  for (auto _ : state) {
    chart::DrawTestChart(21, 8585, page, 210000, 22170000, 22170000, 1000);
    benchmark::DoNotOptimize(page.Row(0));
  }
}
BENCHMARK(BM_DrawNarrowTallChart)->Unit(benchmark::kMillisecond);

// The page painted band by band from its layout and made into file rows, as the command writes
// it, by the band's bytes: the band that stays in the core's cache is the fastest.
void BM_PaintBands(benchmark::State& state) {
  const chart::ChartLayout layout = chart::LayOutChart({840000, 580000, 2400, 750000, 116, 1000});
  chart::PagePainter painter(layout);
  std::vector<std::uint8_t> row((layout.geometry.PageWidth + 7) / 8);
  for (auto _ : state) {
    chart::PaintedRows rows(painter, static_cast<std::size_t>(state.range(0)) << 10);
    for (std::int64_t y = 0; y < rows.Height(); ++y) rows.MakeFileRow(y, row.data());
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(row.size()) * layout.geometry.PageHeight);
}
BENCHMARK(BM_PaintBands)->Arg(32)->Arg(128)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_FillPageBaseline(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  chart::Raster page;
  DrawDefault(page, dpi);
  const std::size_t bytes = page.StrideWords() * 8 * static_cast<std::size_t>(page.Height());
  for (auto _ : state) {
    std::memset(page.Row(0), 0xFF, bytes);
    benchmark::DoNotOptimize(page.Row(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FillPageBaseline)->Arg(300)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

void BM_MakePreview(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  chart::Raster page;
  DrawDefault(page, dpi);
  chart::UprightRows rows(page);
  for (auto _ : state) benchmark::DoNotOptimize(chart::MakePreview(rows, {dpi, dpi}));
}
BENCHMARK(BM_MakePreview)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_MeasureStrips(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const chart::ChartParameters p{210000, 290000, dpi, 750000, 58, 1000};
  chart::Raster page;
  DrawDefault(page, dpi);
  const chart::ChartLayout layout = chart::LayOutChart(p);
  chart::UprightRows rows(page);
  for (auto _ : state) benchmark::DoNotOptimize(chart::MeasureStrips(rows, layout));
}
BENCHMARK(BM_MeasureStrips)->Arg(1200)->Arg(5080)->Unit(benchmark::kMillisecond);

void BM_MakeLensView(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  chart::Raster page;
  DrawDefault(page, dpi);
  chart::UprightRows rows(page);
  for (auto _ : state) benchmark::DoNotOptimize(chart::MakeLensView(rows, {dpi, dpi}, 75));
}
BENCHMARK(BM_MakeLensView)->Arg(1200)->Arg(5080)->Unit(benchmark::kMillisecond);

// The pictures as a chart job makes them, from bands painted as they are read: the grey preview
// reads every row in large bands, the lens view a few rows of each picture row, one at a time.
void BM_JobGreyPreview(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const chart::ChartLayout layout = chart::LayOutChart({210000, 290000, dpi, 750000, 58, 1000});
  chart::PageSource source(layout);
  for (auto _ : state) benchmark::DoNotOptimize(chart::MakeGreyPreview(*source.Rows(), {dpi, dpi}));
}
BENCHMARK(BM_JobGreyPreview)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_JobLensView(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const chart::ChartLayout layout = chart::LayOutChart({210000, 290000, dpi, 750000, 58, 1000});
  chart::PageSource source(layout);
  for (auto _ : state) benchmark::DoNotOptimize(chart::MakeLensView(*source.Rows(true), chart::Resolution{dpi, dpi}, 75));
}
BENCHMARK(BM_JobLensView)->Arg(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
