// Writing the chart file: the sheet turned against upright, pair by pair, and each compression
// against the uncompressed file. Files go to /dev/shm where there is one, else to the temporary
// folder, and are removed; the writing alone also goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "drawing/renderer.h"
#include "files/chart_file.h"
#include "files/compressed_file.h"
#include "drawing/page_rows.h"
#include "files/turned_rows.h"
#include "tagwright.h"

namespace {

namespace fs = std::filesystem;

// A sheet as it lies in the printer, in micrometres.
struct Sheet {
  std::int32_t dpi;
  std::int64_t width, height;
};
constexpr Sheet kA4At1200{1200, 210000, 290000};
constexpr Sheet kA4At2400{2400, 210000, 290000};
constexpr Sheet kA1At5080{5080, 840000, 580000};

// One page in memory at a time (the A1 page alone is 2.4 GB), drawn for the sheet as it lies or,
// for lenses across it, for a sheet of height x width; a strip for every half centimetre.
const chart::Raster& PageFor(const Sheet& sheet, bool across) {
  static chart::Raster page;
  static std::int64_t drawn[4] = {};
  const std::int64_t width = across ? sheet.height : sheet.width, height = across ? sheet.width : sheet.height;
  const std::int64_t key[4] = {sheet.dpi, width, height, 1};
  if (!std::equal(key, key + 4, drawn)) {
    page = chart::Raster();
    chart::DrawTestChart(sheet.dpi, static_cast<std::int32_t>(height / 5000), page, width, height, 750000, 1000);
    std::copy(key, key + 4, drawn);
  }
  return page;
}

// On a RAM disk where there is one, so that the disk's write-back does not decide the figures.
std::string BenchPath() {
  const fs::path folder = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return (folder / "pitchgrid_write_bench.tiff").string();
}

// The uncompressed chart file from any rows, as the chart file writer writes it.
void WriteRows(const std::string& path, chart::PageRows& rows, std::int32_t dpi) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  try {
    chart::DescriptorSink sink(fd);
    chart::WriteChart(sink, rows, {dpi, dpi}, chart::Orientation::Vertical);  // one DPI: either way round
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw std::runtime_error("cannot write " + path);
}

double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

void MemoryCounters(benchmark::State& state, const chart::Raster& page) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["page_MiB"] = MiB(page.StrideWords() * 8 * static_cast<std::uint64_t>(page.Height()));
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// ---- Turned against upright ------------------------------------------------------------------

// Into a file, or into /dev/null, which leaves out the file system's share: that share swings
// by seconds on a virtual machine, while the making of the rows does not.
void BM_WriteFile(benchmark::State& state, Sheet sheet, bool turned, bool to_null) {
  const chart::Raster& page = PageFor(sheet, turned);
  const std::string path = to_null ? "/dev/null" : BenchPath();
  for (auto _ : state) {
    std::unique_ptr<chart::PageRows> rows;
    if (turned) rows = std::make_unique<chart::TurnedRows>(page);
    else rows = std::make_unique<chart::UprightRows>(page);
    WriteRows(path, *rows, sheet.dpi);
  }
  MemoryCounters(state, page);
  if (!to_null) fs::remove(path);
}
BENCHMARK_CAPTURE(BM_WriteFile, A4_2400dpi_upright, kA4At2400, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFile, A4_2400dpi_turned, kA4At2400, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFile, A1_5080dpi_upright, kA1At5080, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFile, A1_5080dpi_turned, kA1At5080, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFile, A1_5080dpi_upright_null, kA1At5080, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFile, A1_5080dpi_turned_null, kA1At5080, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The turn alone, without the file: every row fetched and read once.
void BM_TurnRows(benchmark::State& state, Sheet sheet) {
  const chart::Raster& page = PageFor(sheet, true);
  for (auto _ : state) {
    chart::TurnedRows rows(page);
    std::uint64_t sum = 0;
    for (std::int64_t y = 0; y < rows.Height(); ++y) sum += rows.Row(y)[rows.RowBytes() - 1];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.RowBytes() * page.Height()));
}
BENCHMARK_CAPTURE(BM_TurnRows, A4_2400dpi, kA4At2400)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TurnRows, A1_5080dpi, kA1At5080)->Unit(benchmark::kMillisecond);

// ---- Compression against the uncompressed file -------------------------------------------------

void BM_UncompressedFile(benchmark::State& state, Sheet sheet) {
  const chart::Raster& page = PageFor(sheet, false);
  const std::string path = BenchPath();
  for (auto _ : state) chart::WriteChartFile(path, page, {sheet.dpi, sheet.dpi});
  state.counters["file_MiB"] = MiB(fs::file_size(path));
  MemoryCounters(state, page);
  fs::remove(path);
}

// threads: encoding threads besides the writing one, 0 for one a core as the command has them.
void BM_CompressedFile(benchmark::State& state, Sheet sheet, chart::Compression method, int threads) {
  const chart::Raster& page = PageFor(sheet, false);
  const std::string path = BenchPath();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    chart::UprightRows rows(page);
    chart::DescriptorSink sink(fd);
    chart::WriteCompressedChartOn(threads, sink, path, rows, {sheet.dpi, sheet.dpi}, chart::Orientation::Vertical,
                                 method);
    ::close(fd);
  }
  const std::uint64_t uncompressed = tagwright::HeaderBytes(tagwright::kBilevel) + page.RowBytes() * static_cast<std::uint64_t>(page.Height());
  state.counters["file_MiB"] = MiB(fs::file_size(path));
  state.counters["of_uncompressed"] = static_cast<double>(fs::file_size(path)) / static_cast<double>(uncompressed);
  MemoryCounters(state, page);
  fs::remove(path);
}

#define PITCHGRID_COMPRESSION_BENCH(sheet, threads)                                                        \
  BENCHMARK_CAPTURE(BM_CompressedFile, sheet##_none_##threads, k##sheet, chart::Compression::None, threads)      \
      ->Unit(benchmark::kMillisecond)->UseRealTime();                                                          \
  BENCHMARK_CAPTURE(BM_CompressedFile, sheet##_deflate_##threads, k##sheet, chart::Compression::Deflate, threads) \
      ->Unit(benchmark::kMillisecond)->UseRealTime();                                                          \
  BENCHMARK_CAPTURE(BM_CompressedFile, sheet##_lzw_##threads, k##sheet, chart::Compression::Lzw, threads)        \
      ->Unit(benchmark::kMillisecond)->UseRealTime();                                                          \
  BENCHMARK_CAPTURE(BM_CompressedFile, sheet##_packbits_##threads, k##sheet, chart::Compression::PackBits, threads) \
      ->Unit(benchmark::kMillisecond)->UseRealTime();                                                          \
  BENCHMARK_CAPTURE(BM_CompressedFile, sheet##_g4_##threads, k##sheet, chart::Compression::G4, threads)          \
      ->Unit(benchmark::kMillisecond)->UseRealTime()

// Names end in the encoding threads besides the writing one: 0 encodes on the writing thread
// alone, 1 and 2 add threads, as the command does on a machine of 2 cores.
BENCHMARK_CAPTURE(BM_UncompressedFile, A4At1200, kA4At1200)->Unit(benchmark::kMillisecond)->UseRealTime();
PITCHGRID_COMPRESSION_BENCH(A4At1200, 0);
PITCHGRID_COMPRESSION_BENCH(A4At1200, 1);
PITCHGRID_COMPRESSION_BENCH(A4At1200, 2);
BENCHMARK_CAPTURE(BM_UncompressedFile, A1At5080, kA1At5080)->Unit(benchmark::kMillisecond)->UseRealTime();
PITCHGRID_COMPRESSION_BENCH(A1At5080, 0);
PITCHGRID_COMPRESSION_BENCH(A1At5080, 1);
PITCHGRID_COMPRESSION_BENCH(A1At5080, 2);

}  // namespace

BENCHMARK_MAIN();
