// The reduced one-bit copy of the page that the window shows: 40 pixels per inch of paper.
#pragma once

#include <cstdint>

#include "pictures/grey_image.h"
#include "drawing/page_rows.h"
#include "drawing/raster.h"
#include "parameters/resolution.h"

namespace chart {

constexpr int kPreviewPixelsPerInch = 40;

struct PreviewSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Trunc(page width / dpi.across x 40) by Trunc(page height / dpi.along x 40): each way 40 pixels
// per inch of paper. A DPI of 0 raises the arithmetic error; a negative result is taken as an
// empty preview.
PreviewSize PreviewSizeFor(std::int64_t page_width, std::int64_t page_height, const Resolution& dpi);

// Each preview pixel is black when any page pixel of its block is black; where the preview is
// larger than the page, page pixels repeat. The page's rows are read as they come, top to bottom,
// each once: no page is held, and no second page-sized buffer is made.
Raster MakePreview(PageRows& page, const Resolution& dpi);

// The same picture averaged: each pixel is the share of white among the page pixels of its block
// (the rows MakePreview ANDs, the columns that fall on it), 0 black to 255 white, rounded. The
// gratings then show as the greys a person sees from a distance, and the labels stay readable.
GreyImage MakeGreyPreview(PageRows& page, const Resolution& dpi);

// A picture turned a quarter turn clockwise, as the chart file turns the page: pixel (x', y') is
// picture pixel (y', height - 1 - x').
GreyImage TurnedQuarter(const GreyImage& picture);

}  // namespace chart
