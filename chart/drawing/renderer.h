// Draws the pitch test chart into the one-bit page.
#pragma once

#include <cstdint>

#include "drawing/raster.h"
#include "parameters/chart_parameters.h"

namespace chart {

// The lengths the chart is laid out with, in page pixels unless noted; computed once per chart.
struct ChartGeometry {
  std::int32_t CentreIndex = 0;   // strip that carries the centre LPI
  std::int64_t LabelSize = 0;     // points of all chart text; also the x of every strip label
  std::int64_t RunLength = 0;     // black pattern columns per lens line
  std::int32_t CycleLength = 0;   // pattern columns per lens line
  std::int64_t StripPitch = 0;    // distance between strip tops (0.5 cm)
  std::int64_t PageWidth = 0;
  std::int64_t PageHeight = 0;
  std::int64_t LeftMargin = 0;    // half an inch; every strip starts here
  std::int64_t StripWidth = 0;
  std::int64_t LabelOffset = 0;   // y of a strip label below its strip top
  std::int64_t RuleWidth = 0;
  std::int64_t BandSpan = 0;      // pattern columns of the reference band (1/8 inch at the centre LPI)
};

// The pattern that every grating is a stretched copy of.
constexpr std::int64_t kMasterStripeWidth = 300000;

// Raises MathError for arithmetic faults (a zero paper width or centre LPI divides by zero) and
// ChartError for a width and LPI whose line pattern would be empty or too coarse to hold.
ChartGeometry ComputeChartGeometry(const ChartParameters& p);

// Pattern columns that strip_lpi (x 10000) puts across a strip.
std::int64_t SourceSpan(const ChartGeometry& g, std::int32_t dpi, std::int64_t strip_lpi);

// One row, 300000 columns: a black run of RunLength at the start of every whole cycle.
Raster MakeMasterStripe(const ChartGeometry& g);

// Raises ChartError, naming the largest DPI that works, when the chart text at this DPI is larger
// than the font engine draws. DrawTestChart checks it before it sizes the page.
void CheckChartText(std::int32_t dpi, int pixels_per_inch = 96);

// Sizes the page to the paper at the DPI and draws the whole chart into it. Text sizes are in
// points, turned into pixels at pixels_per_inch (the display's logical resolution). An error
// before the page is sized leaves it as it was; one while drawing leaves it empty (0 x 0).
void DrawTestChart(std::int32_t Dpi, std::int32_t StripCount, Raster& PageBitmap,
                   std::int64_t PaperWidth, std::int64_t PaperHeight, std::int64_t CentreLpi,
                   std::int64_t LpiStep, int pixels_per_inch = 96);

}  // namespace chart
