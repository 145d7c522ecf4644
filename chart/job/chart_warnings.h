// What a chart's reading would mislead about, said before it is printed and trusted: strips that
// could never be read, or that read as a neighbour's LPI.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drawing/chart_layout.h"
#include "measurement/strip_measure.h"
#include "parameters/chart_parameters.h"
#include "parameters/extended.h"

namespace chart {

// Lens periods under this many pixels leave too few pixels per lens to print the pitch asked.
constexpr double kShortestLensPeriod = 4;

// Raises ChartError (StripLpi) where any of the strips asked would have an LPI of 0 or below.
void CheckStripLpis(const ChartParameters& p);

// The lens period of a strip in pixels at the chart's DPI: DPI / LPI, for an LPI above 0.
double LensPeriod(std::int32_t dpi, double lpi);

// The warnings for a chart as laid out and measured, each a sentence without "Warning: ":
// no strips asked, or none with a grating row (strips too low at the DPI), strips asked that fall
// below the paper or make way for the caption, labels of neighbouring strips that overlap (where
// every strip is labelled), strips whose lens period is under kShortestLensPeriod
// pixels, strips that measure more than a quarter step from their labels (none for a step of 0:
// every strip then carries the same LPI, so no reading can be taken for a neighbour's).
std::vector<std::string> ChartWarnings(const ChartLayout& layout, const ChartMeasure& measure);

// Said where the lens view's LPI lies beyond the range of the strips on the page by more than half
// a step (by anything for a step of 0): no strip then matches the lens, and the strip the view
// marks is only the nearest. None where it lies within, or where no strip is on the page.
std::optional<std::string> ViewLpiWarning(const ChartLayout& layout, Extended view_lpi);

}  // namespace chart
