// What a chart's reading would mislead about, said before it is printed and trusted: strips that
// could never be read, or that read as a neighbour's LPI.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drawing/chart_layout.h"
#include "measurement/strip_measure.h"
#include "parameters/chart_parameters.h"

namespace chart {

// Lens periods under this many pixels leave too few pixels per lens to print the pitch asked.
constexpr double kShortestLensPeriod = 4;

// Raises ChartError (StripLpi) where any of the strips asked would have an LPI of 0 or below.
void CheckStripLpis(const ChartParameters& p);

// The lens period of a strip in pixels at the chart's DPI: DPI / LPI, for an LPI above 0.
double LensPeriod(std::int32_t dpi, double lpi);

// The warnings for a chart as laid out and measured, each a sentence without "Warning: ":
// no strips asked, or none with a grating row (strips too low at the DPI), strips asked that fall
// below the paper, strips whose lens period is under kShortestLensPeriod
// pixels, strips that measure more than a quarter step from their labels (none for a step of 0:
// every strip then carries the same LPI, so no reading can be taken for a neighbour's).
std::vector<std::string> ChartWarnings(const ChartLayout& layout, const ChartMeasure& measure);

// Said when a caption asked for fits beside neither text line, even shortened.
inline constexpr const char* kCaptionLeftOut =
    "The caption does not fit beside the chart's text lines on this paper and was left out";

// Adds the caption, its parts separated by " · ", to the layout: whole where it fits (AddCaption),
// else without its last parts, down to its first four (DPI, LPI and step, strip height, paper).
// Returns the warning to give: none for a whole caption, the shortened text, or kCaptionLeftOut.
std::optional<std::string> PlaceCaption(ChartLayout& layout, const std::string& caption);

}  // namespace chart
