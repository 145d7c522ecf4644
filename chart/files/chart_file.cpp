/*
 * Checks a chart against an uncompressed one-bit TIFF's 32-bit layout, builds the file's header in
 * memory with the chart's date, and streams the header and rows to a sink. Only CheckChartFile
 * makes a ChartFileSize. WriteChart either checks first or takes a size already checked, then
 * passes each piece of a ChartFilePieces to the sink in order. WriteChartFile checks before
 * creating its AtomicFile and commits only after the last piece, so an exception leaves Commit
 * uncalled.
 */
#include "files/chart_file.h"

#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "files/atomic_file.h"
#include "files/chart_file_pieces.h"
#include "parameters/chart_date.h"
#include "parameters/errors.h"
#include "parameters/extended.h"
#include "parameters/number_text.h"
#include "tagwright.h"

namespace chart {
namespace {

// Subtracted from the 32-bit limit so that the header and the pixel data together stay within it.
constexpr std::uint64_t kHeaderBytes = tagwright::HeaderBytes(tagwright::kBilevel);
// The resolution is written as DPI x 10000 over 10000 in 32 bits.
constexpr std::int32_t kLargestDpi = std::numeric_limits<std::uint32_t>::max() / tagwright::kResolutionDenominator;

void CheckResolution(std::int32_t dpi) {
  // With the denominator 10000, kLargestDpi is 429496: 429496 x 10000 = 4294960000 fits in 32
  // bits, while 429497 x 10000 would not.
  if (dpi < 1 || dpi > kLargestDpi)
    throw FileError("Cannot save at " + IntegerText(dpi) + " DPI: the file's resolution must lie between 1 and " +
                    IntegerText(kLargestDpi) + " DPI",
                    FileError::Kind::BadResolution);
}

}  // namespace

std::string WithChartDate(std::string header) {
  return header.replace(tagwright::DateTimeOffset(tagwright::kBilevel), tagwright::kDateTimeLength,
                        TiffDateTime(DateOfChart()));
}

std::string ChartFileHeader(const ChartFileSize& file) {
  std::stringbuf header(std::ios_base::out);
  // Widened before multiplying: 1200 DPI gives 12000000, but the largest allowed DPI gives
  // 4294960000, which is past the int32 range.
  const std::int64_t x = static_cast<std::int64_t>(file.XDpi()) * tagwright::kResolutionDenominator;
  const std::int64_t y = static_cast<std::int64_t>(file.YDpi()) * tagwright::kResolutionDenominator;
  try {
    // These casts keep every value. The check held the width to 32 bits, and the height is at most
    // the pixel byte count, which the check also held.
    const auto width = static_cast<std::uint32_t>(file.Width()), height = static_cast<std::uint32_t>(file.Height());
    stif0(header, tagwright::kBilevel, width, height, x, y);
  } catch (const tagwright::StreamWriteError&) {
    throw WriteError("");  // memory that took no more
  }
  return WithChartDate(std::move(header).str());
}

RowProgress::RowProgress(const SaveProgress& progress, std::int64_t rows)
    : progress_(progress), percent_per_row_(Divide(100, rows)) {}

void RowProgress::BeforeRow(std::int64_t y) {
  if (!progress_) return;
  // For 300 rows the step is 1/3, so row 150 gives 50. Row 0 gives 0, which differs from the
  // initial -1, so the first row is always reported when a callback is set.
  const int percent = static_cast<int>(Round(percent_per_row_ * y));
  if (percent != shown_) progress_(shown_ = percent);
}

ChartFileSize CheckChartFile(std::int64_t width, std::int64_t height, const Resolution& dpi,
                             Orientation orientation) {
  if (width <= 0 || height <= 0)
    throw FileError("The chart has no pixels (width or height 0): there is nothing to save",
                    FileError::Kind::NoPixels);
  // The product is 128 bits wide so that height times row bytes cannot overflow. A row of 10
  // pixels takes (10 + 7) / 8 = 2 bytes.
  const unsigned __int128 pixel_bytes = static_cast<unsigned __int128>(height) * ((static_cast<std::uint64_t>(width) + 7) / 8);
  if (static_cast<std::uint64_t>(width) > std::numeric_limits<std::uint32_t>::max() ||
      pixel_bytes > std::numeric_limits<std::uint32_t>::max() - kHeaderBytes)
    throw FileError("The chart is too large for a TIFF file: its pixel data pass 4 GiB", FileError::Kind::TiffTooLarge);
  const std::int32_t x = FileXDpi(dpi, orientation), y = FileYDpi(dpi, orientation);
  CheckResolution(x);
  if (y != x) CheckResolution(y);
  return {width, height, dpi, orientation};
}

void RequireRowsOf(const PageRows& rows, std::int64_t width, std::int64_t height) {
  if (rows.Width() != width || rows.Height() != height)
    throw std::invalid_argument("The rows are not of the size the chart file was checked for");
}

std::string ProposedFileName(std::string_view lpi_text, const Resolution& dpi, Orientation orientation,
                             std::string_view width_text) {
  const std::string turned = orientation == Orientation::Horizontal ? "-horizontal" : "";
  return IntegerText(Round(ParseDecimal(lpi_text))) + "i" + ResolutionText(dpi, orientation) + "d" +
         std::string(width_text) + "cm" + turned + ".tiff";
}

void WriteChart(Sink& sink, PageRows& rows, const Resolution& dpi, Orientation orientation,
                const SaveProgress& progress) {
  // The check runs before any piece is made, so a refused chart writes nothing to the sink.
  WriteChart(sink, rows, CheckChartFile(rows.Width(), rows.Height(), dpi, orientation), progress);
}

void WriteChart(Sink& sink, PageRows& rows, const ChartFileSize& checked, const SaveProgress& progress) {
  ChartFilePieces pieces(rows, checked, progress);
  for (std::span<const std::uint8_t> piece = pieces.Next(); !piece.empty(); piece = pieces.Next())
    sink.Write(piece.data(), piece.size());
}

void WriteChartFile(const std::string& path, const Raster& page, const Resolution& dpi,
                    const SaveProgress& progress) {
  // Always vertical, so the page is written as drawn. The size is checked before the AtomicFile
  // exists, so a refusal creates nothing.
  const ChartFileSize checked = CheckChartFile(page.Width(), page.Height(), dpi, Orientation::Vertical);
  AtomicFile file(path);
  UprightRows rows(page);
  WriteChart(file, rows, checked, progress);
  file.Commit();
}

}  // namespace chart
