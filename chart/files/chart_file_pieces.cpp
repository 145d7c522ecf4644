#include "files/chart_file_pieces.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "parameters/errors.h"

namespace chart {
namespace {

// The header of the file checked, for rows of its size.
std::string CheckedHeader(const PageRows& rows, const ChartFileSize& checked) {
  RequireRowsOf(rows, checked.Width(), checked.Height());
  return ChartFileHeader(checked);
}

}  // namespace

ChartFilePieces::ChartFilePieces(PageRows& rows, const ChartFileSize& checked, const SaveProgress& progress,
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
