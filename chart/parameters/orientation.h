// Which way the lenses run on the sheet, as the command and the page take it.
#pragma once

#include <string_view>

namespace chart {

// Which way the lenses run on the sheet: from top to bottom (the chart as drawn), or across it
// (the chart turned a quarter turn clockwise in the file).
enum class Orientation { Vertical, Horizontal };

// "vertical" or "horizontal", exactly so; raises ChartError naming the text and the words allowed.
Orientation ParseOrientation(std::string_view text);

// The word for the orientation: "vertical" or "horizontal", as ParseOrientation takes it.
std::string_view OrientationName(Orientation orientation);

}  // namespace chart
