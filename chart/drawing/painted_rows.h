// The page's rows painted from its layout a band at a time, as they are read: a job never holds
// its page whole, only a band small enough to stay in the core's cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drawing/page_painter.h"
#include "drawing/page_rows.h"
#include "drawing/raster.h"

namespace chart {

class PaintedRows : public PageRows {
public:
  // Measured (chart_bench's BM_PaintBands): smaller bands pay more for what each band works out
  // again (a strip's stretched pattern row), larger ones fall out of the core's cache. Four of a
  // compressed file's strips of 256 KiB.
  static constexpr std::size_t kBandBytes = std::size_t{1} << 20;
  // A band is as many whole rows as fit in band_bytes, at least one.
  explicit PaintedRows(PagePainter& painter, std::size_t band_bytes = kBandBytes);

  std::int64_t Width() const override { return painter_.Layout().geometry.PageWidth; }
  std::int64_t Height() const override { return painter_.Layout().geometry.PageHeight; }
  // Any row; a row outside the band held paints the band that starts at it.
  const std::uint8_t* Row(std::int64_t y) override;
  std::int64_t BandRows() const { return band_rows_; }
  // The bytes the band holds, for counting what a job holds.
  static std::uint64_t BandBytes(std::int64_t width, std::int64_t height, std::size_t band_bytes = kBandBytes);

private:
  PagePainter& painter_;
  std::int64_t band_rows_;
  Raster band_;
  std::int64_t first_ = 0;  // the page row of the band's first row
};

}  // namespace chart
