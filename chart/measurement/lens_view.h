// A virtual lenticular sheet laid on the printed chart: what it shows from several viewing angles,
// side by side in one grey picture at the preview's scale.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/grey_image.h"
#include "drawing/raster.h"
#include "parameters/extended.h"

namespace chart {

constexpr int kLensViewAngles = 8;
constexpr std::int64_t kLensViewGap = 8;         // picture columns between two views
constexpr std::uint8_t kLensViewGapGrey = 128;   // the gap's grey, apart from both paper and ink
// Page rows looked at per picture row at most: within a strip every grating row is the same, so a
// few rows show what the lenses do, and a 5080 DPI page costs no more than a 640 DPI one.
constexpr std::int64_t kLensViewRowsPerPixel = 8;
// The picture is meant to be looked at: 8 views of A1 take 10 MB. Far beyond this it is no longer
// a picture, and making it would take minutes (below 40 DPI the views are larger than the page).
constexpr std::uint64_t kLensViewMaxBytes = std::uint64_t{64} << 20;

struct LensViewSize {
  std::int64_t view_width = 0;  // one view: the page at 40 pixels per inch, as the preview
  std::int64_t width = 0;       // all views with the gaps between them
  std::int64_t height = 0;
};

// The picture's size for a page of page_width x page_height pixels at dpi. Raises ChartError for a
// DPI of 0 or less, for fewer than 1 or more than 1024 views, and for a picture above
// kLensViewMaxBytes.
LensViewSize LensViewSizeFor(std::int64_t page_width, std::int64_t page_height, std::int32_t dpi,
                             int views = kLensViewAngles);

// LensViewSizeFor, and the lens pitch checked too: what MakeLensView would refuse, refused before
// any page is drawn. Raises ChartError for a view_lpi that is not a positive number, whose lenses
// are narrower than one page pixel, or, where the picture is not empty, wider than the page.
LensViewSize CheckLensView(std::int64_t page_width, std::int64_t page_height, std::int32_t dpi, Extended view_lpi,
                           int views = kLensViewAngles);

// Lenses of pitch P = dpi / view_lpi page pixels, the first starting at the page's left edge. View
// a (of views) sees phase (a + 0.5) / views of every lens: lens k shows, across its whole width, the
// page pixel at column floor((k + phase) x P) of the same row (paper white past the page's right
// edge). Each picture pixel is the mean of what the lenses show over its block of the page, on up
// to kLensViewRowsPerPixel rows of the block spread evenly through it. Raises the errors of
// CheckLensView.
GreyImage MakeLensView(const Raster& page, std::int32_t dpi, Extended view_lpi, int views = kLensViewAngles);

}  // namespace chart
