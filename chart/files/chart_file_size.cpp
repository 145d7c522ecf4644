/*
 * Issues ChartFileSize only through two checks. CheckChartFile applies the uncompressed file's
 * 32-bit limits and marks the result uncompressed. CheckCompressedChart runs CheckChartFile on
 * sides clamped to at most 1, so only its no-pixel and resolution refusals apply. It then caps
 * each side at 2^32 - 1 and marks the result compressed, which the uncompressed writer refuses.
 */
#include "files/chart_file_size.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/errors.h"
#include "parameters/number_text.h"
#include "tagwright.h"

namespace chart {
namespace {

constexpr std::uint64_t kHeaderBytes = tagwright::HeaderBytes(tagwright::kBilevel);
// A classic TIFF file's offsets and counts, and any side's pixels, are 32-bit.
constexpr std::uint64_t kClassicLimit = std::numeric_limits<std::uint32_t>::max();
// The resolution is written as DPI x 10000 over 10000 in 32 bits.
constexpr std::int32_t kLargestDpi = std::numeric_limits<std::uint32_t>::max() / tagwright::kResolutionDenominator;

void CheckResolution(std::int32_t dpi) {
  if (dpi < 1 || dpi > kLargestDpi)
    throw FileError("Cannot save at " + IntegerText(dpi) + " DPI: the file's resolution must lie between 1 and " +
                    IntegerText(kLargestDpi) + " DPI",
                    FileError::Kind::BadResolution);
}

}  // namespace

ChartFileSize CheckChartFile(std::int64_t width, std::int64_t height, const Resolution& dpi,
                             Orientation orientation) {
  // Negative sizes are refused here too, so the later casts to unsigned keep their values.
  if (width <= 0 || height <= 0)
    throw FileError("The chart has no pixels (width or height 0): there is nothing to save",
                    FileError::Kind::NoPixels);
  const unsigned __int128 pixel_bytes = static_cast<unsigned __int128>(height) * ((static_cast<std::uint64_t>(width) + 7) / 8);
  // The width is tested on its own because the header stores it in 32 bits. A chart 2^33 pixels
  // wide and 1 high stays under the byte limit but fails this test.
  if (static_cast<std::uint64_t>(width) > std::numeric_limits<std::uint32_t>::max() ||
      pixel_bytes > std::numeric_limits<std::uint32_t>::max() - kHeaderBytes)
    throw FileError("The chart is too large for a TIFF file: its pixel data pass 4 GiB", FileError::Kind::TiffTooLarge);
  const std::int32_t x = FileXDpi(dpi, orientation), y = FileYDpi(dpi, orientation);
  CheckResolution(x);
  if (y != x) CheckResolution(y);
  return {width, height, dpi, orientation, true};
}

ChartFileSize CheckCompressedChart(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                   Orientation orientation) {
  // A width of 0 stays 0 and is refused as no pixels. A width of 5000000000 becomes 1, which
  // leaves the byte limit untested.
  CheckChartFile(std::min<std::int64_t>(width, 1), std::min<std::int64_t>(height, 1), dpi, orientation);
  if (static_cast<std::uint64_t>(width) > kClassicLimit || static_cast<std::uint64_t>(height) > kClassicLimit)
    throw FileError("The chart is too large for a TIFF file: a side passes 4294967295 pixels",
                    FileError::Kind::TiffSideTooLarge);
  // false, so Uncompressed() tells the uncompressed writer to refuse this size.
  return {width, height, dpi, orientation, false};
}

void RequireRowsOf(const PageRows& rows, std::int64_t width, std::int64_t height) {
  if (rows.Width() != width || rows.Height() != height)
    throw std::invalid_argument("The rows are not of the size the chart file was checked for");
}

void RequireRowsOf(const PageRows& rows, const ChartFileSize& file) { RequireRowsOf(rows, file.Width(), file.Height()); }

}  // namespace chart
