// The page turned a quarter turn clockwise, produced band by band for a file writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "page_rows.h"
#include "raster.h"

namespace chart {

// Output pixel (x', y') is page pixel (y', PageHeight - 1 - x'): the file is PageHeight wide and
// PageWidth high, and what was the page's left edge is its top. A band of 64 output rows comes
// from one 64-pixel word column of the page, turned by 64 x 64 bit transposes of blocks. Beside
// the page there is one band (64 rows of PageHeight pixels) and up to eight word columns that the
// next bands come from, read from the page together: as many as fit in column_bytes, at least one.
class TurnedRows : public PageRows {
public:
  static constexpr std::size_t kColumnBytes = std::size_t{16} << 20;
  explicit TurnedRows(const Raster& page, std::size_t column_bytes = kColumnBytes);
  std::int64_t Width() const override { return page_.Height(); }
  std::int64_t Height() const override { return page_.Width(); }
  const std::uint8_t* Row(std::int64_t y) override;

private:
  void ReadColumns(std::int64_t group);
  void MakeBand(std::int64_t band);

  const Raster& page_;
  std::size_t band_stride_words_;  // words of an output row, and 64-row blocks down a column
  std::int64_t group_columns_;     // page word columns read together
  std::vector<std::uint64_t> columns_;  // group_columns_ columns, each band_stride_words_ x 64 words
  std::vector<std::uint64_t> band_;     // 64 output rows, each band_stride_words_ long
  std::int64_t current_group_ = -1;
  std::int64_t current_band_ = -1;
};

}  // namespace chart
