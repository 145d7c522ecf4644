// The reduced one-bit copy of the page that the window shows: 40 pixels per inch of paper.
#pragma once

#include <cstdint>

#include "drawing/raster.h"

namespace chart {

constexpr int kPreviewPixelsPerInch = 40;

struct PreviewSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Trunc(page width / dpi x 40) by Trunc(page height / dpi x 40). A DPI of 0 raises the
// arithmetic error; a negative result is taken as an empty preview.
PreviewSize PreviewSizeFor(std::int64_t page_width, std::int64_t page_height, std::int32_t dpi);
// For a page whose resolution differs per axis: the width at x_dpi, the height at y_dpi.
PreviewSize PreviewSizeFor(std::int64_t page_width, std::int64_t page_height, std::int32_t x_dpi,
                           std::int32_t y_dpi);

// Each preview pixel is black when any page pixel of its block is black; where the preview is
// larger than the page, page pixels repeat. One pass over the page, no second page-sized buffer.
Raster MakePreview(const Raster& page, std::int32_t dpi);
// The same for a page at x_dpi across and y_dpi down: each way 40 pixels per inch of paper.
Raster MakePreview(const Raster& page, std::int32_t x_dpi, std::int32_t y_dpi);

}  // namespace chart
