// The page turned a quarter turn clockwise, produced band by band for a file writer.
#pragma once

#include <cstdint>
#include <vector>

#include "page_rows.h"
#include "raster.h"

namespace chart {

// Output pixel (x', y') is page pixel (y', PageHeight - 1 - x'): the file is PageHeight wide and
// PageWidth high, and what was the page's left edge is its top. A band of 64 output rows comes
// from one 64-pixel word column of the page, turned by 64 x 64 bit transposes of blocks, so the
// only memory beside the page is one band (64 rows of PageHeight pixels).
class TurnedRows : public PageRows {
public:
  explicit TurnedRows(const Raster& page);
  std::int64_t Width() const override { return page_.Height(); }
  std::int64_t Height() const override { return page_.Width(); }
  const std::uint8_t* Row(std::int64_t y) override;

private:
  void MakeBand(std::int64_t band);

  const Raster& page_;
  std::size_t band_stride_words_;
  std::vector<std::uint64_t> band_;  // 64 output rows, each band_stride_words_ long
  std::int64_t current_band_ = -1;
};

}  // namespace chart
