/*
 * Hands the uncompressed chart file out in pieces from one reused buffer. The header, built and
 * dated once at construction, leads the first piece; then as many whole rows as fit follow, each
 * reported to progress before it is made. Construction refuses rows of another size and sizes
 * checked only for compression. It allocates with nothrow new so that a failed allocation becomes
 * ResourceError. Each call to Next overwrites the bytes of the span it returned before.
 */
#include "files/chart_file_pieces.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/errors.h"
#include "parameters/chart_date.h"
#include "tagwright.h"

namespace chart {
namespace {

// The header of the file checked, for rows of its size.
std::string CheckedHeader(const PageRows& rows, const ChartFileSize& checked) {
  RequireRowsOf(rows, checked);
  // A compressed check lets pixel data pass 4 GiB, which is beyond what the uncompressed header's
  // 32-bit fields hold.
  if (!checked.Uncompressed())
    throw std::invalid_argument("The chart file was checked for a compressed file, which may pass 4 GiB");
  return ChartFileHeader(checked);
}

}  // namespace

std::uint64_t ChartFileBytes(const ChartFileSize& file) {
  const auto row_bytes = (static_cast<std::uint64_t>(file.Width()) + 7) / 8;
  // A width of 10 and a height of 3 give 2-byte rows, so the file is the header plus 6 bytes.
  return tagwright::HeaderBytes(tagwright::kBilevel) + static_cast<std::uint64_t>(file.Height()) * row_bytes;
}

std::string WithChartDate(std::string header) {
  return header.replace(tagwright::DateTimeOffset(tagwright::kBilevel), tagwright::kDateTimeLength,
                        TiffDateTime(DateOfChart()));
}

std::string ChartFileHeader(const ChartFileSize& file) {
  std::stringbuf header(std::ios_base::out);
  const std::int64_t x = static_cast<std::int64_t>(file.XDpi()) * tagwright::kResolutionDenominator;
  const std::int64_t y = static_cast<std::int64_t>(file.YDpi()) * tagwright::kResolutionDenominator;
  try {
    const auto width = static_cast<std::uint32_t>(file.Width()), height = static_cast<std::uint32_t>(file.Height());
    stif0(header, tagwright::kBilevel, width, height, x, y);
  } catch (const tagwright::StreamWriteError&) {
    throw WriteError("");  // memory that took no more
  }
  return WithChartDate(std::move(header).str());
}

// The buffer holds at least the header and one row, so every piece before the end carries at least
// one row. With 1000000-byte rows, the buffer grows past kPieceBytes to the header plus 1000000
// bytes.
ChartFilePieces::ChartFilePieces(PageRows& rows, const ChartFileSize& checked, const FileProgress& progress,
                                 std::size_t piece_bytes)
    : rows_(rows), header_(CheckedHeader(rows, checked)),
      progress_(progress), told_(progress_, rows.Height()), size_(std::max(piece_bytes, header_.size() + rows.RowBytes())),
      buffer_(new (std::nothrow) std::uint8_t[size_]) {
  if (!buffer_) throw ResourceError(ResourceError::kOutOfMemory);
}

std::span<const std::uint8_t> ChartFilePieces::Next() {
  std::size_t used = 0;
  if (!header_given_) {
    std::memcpy(buffer_.get(), header_.data(), header_.size());
    used = header_.size();
    header_given_ = true;
  }
  const std::size_t row_bytes = rows_.RowBytes();
  // next_row_ persists between calls. Once the header and all rows are given, used stays 0 and the
  // empty span ends the file.
  for (; next_row_ < rows_.Height() && size_ - used >= row_bytes; ++next_row_, used += row_bytes) {
    told_.BeforeRow(next_row_);
    rows_.MakeFileRow(next_row_, buffer_.get() + used);
  }
  return {buffer_.get(), used};
}

std::uint64_t ChartFilePieces::FileBytes() const {
  return header_.size() + static_cast<std::uint64_t>(rows_.Height()) * rows_.RowBytes();
}

}  // namespace chart
