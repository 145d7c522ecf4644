// What the entry fields derive as they change: the strip count from the height, the range label,
// and the DPI the window last read. Free of Qt, so the command reads its entries the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parameters/chart_parameters.h"

namespace app {

// The DPI of the last DPI text that parsed, by Create or by a change of the fields: the preview
// scale, the proposed file name and the saved file's resolution. 0 until one parses.
extern std::int32_t CurrentDpi;

// Two strips of 0.5 cm per whole centimetre of height, as text.
std::string StripCountForHeight(std::string_view height_text);

// Reads the DPI (into CurrentDpi as soon as it parses), centre LPI, strip count and step texts
// and returns the testable range that the label shows; the first failure ends it.
chart::LpiRange RangeForFields(std::string_view dpi_text, std::string_view lpi_text,
                               std::string_view strips_text, std::string_view step_text);

}  // namespace app
