#include "drawing/preview.h"

#include <algorithm>

#include "parameters/extended.h"

namespace chart {
namespace {

std::int64_t Scaled(std::int64_t pixels, std::int32_t dpi) {
  return std::max<std::int64_t>(0, Trunc(Checked(Divide(pixels, dpi) * kPreviewPixelsPerInch)));
}

}  // namespace

PreviewSize PreviewSizeFor(std::int64_t page_width, std::int64_t page_height, std::int32_t dpi) {
  return PreviewSizeFor(page_width, page_height, dpi, dpi);
}

PreviewSize PreviewSizeFor(std::int64_t page_width, std::int64_t page_height, std::int32_t x_dpi,
                           std::int32_t y_dpi) {
  const std::int64_t width = Scaled(page_width, x_dpi);
  return {width, Scaled(page_height, y_dpi)};
}

Raster MakePreview(const Raster& page, std::int32_t dpi) { return MakePreview(page, dpi, dpi); }

Raster MakePreview(const Raster& page, std::int32_t x_dpi, std::int32_t y_dpi) {
  const PreviewSize size = PreviewSizeFor(page.Width(), page.Height(), x_dpi, y_dpi);
  Raster preview(size.width, size.height);
  preview.Fill();  // padding included, so equal pages give equal previews byte for byte
  if (size.width == 0 || size.height == 0 || page.Width() == 0 || page.Height() == 0) return preview;

  // The page rows of a preview row are ANDed (black is 0, so black wins) into one row, which is
  // then stretched across the preview row with the raster's black-keeping copy.
  Raster block(page.Width(), 1);
  const std::int64_t words = static_cast<std::int64_t>(page.StrideWords());
  const __int128 rows = page.Height(), preview_rows = size.height;
  for (std::int64_t r = 0; r < size.height; ++r) {
    const std::int64_t from = static_cast<std::int64_t>(r * rows / preview_rows);
    const std::int64_t to = std::max(static_cast<std::int64_t>((r + 1) * rows / preview_rows), from + 1);
    std::uint64_t* acc = block.RowWords(0);
    std::copy_n(page.RowWords(from), words, acc);
    for (std::int64_t y = from + 1; y < to; ++y) {
      const std::uint64_t* row = page.RowWords(y);
      for (std::int64_t w = 0; w < words; ++w) acc[w] &= row[w];
    }
    preview.CopyRect({0, r, size.width, r + 1}, block, {0, 0, page.Width(), 1});
  }
  return preview;
}

}  // namespace chart
