// Draws the pitch test chart into the one-bit page.
#pragma once

#include <cstdint>

#include "drawing/chart_layout.h"
#include "drawing/raster.h"
#include "parameters/chart_parameters.h"

namespace chart {

// Sizes the page to the paper at the DPI and draws the whole chart into it. Text sizes are in
// points, turned into pixels at pixels_per_inch (the display's logical resolution). An error
// before the page is sized leaves it as it was; one while drawing leaves it empty (0 x 0).
void DrawTestChart(std::int32_t Dpi, std::int32_t StripCount, Raster& PageBitmap,
                   std::int64_t PaperWidth, std::int64_t PaperHeight, std::int64_t CentreLpi,
                   std::int64_t LpiStep, int pixels_per_inch = 96);

// The same from a basis (BasisOf): sizes the page to its geometry, then lays the chart out and
// paints it. A page too large to hold raises ResourceError as the raster leaves it; an error while
// laying out or painting leaves it empty.
void DrawTestChart(const ChartBasis& basis, Raster& PageBitmap);

// The same for a chart already laid out: sizes the page to the layout and paints every element
// in order. A page too large to hold raises ResourceError and is left as it was; an error while
// painting leaves it empty.
void DrawTestChart(const ChartLayout& layout, Raster& PageBitmap);

}  // namespace chart
