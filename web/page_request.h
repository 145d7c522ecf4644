// The chart's request from the page's entries: Create, its Saves and Read a photo plan their chart
// from the same.
#pragma once

#include <string>

#include "job/chart_request.h"

namespace web {

// entries: a JSON object {"width", "height", "dpi", "lpi", "step": texts; "strips",
// "strip-height", "view-lpi": texts, absent where the entry is left to its default;
// "orientation": "vertical" or "horizontal"; "compression": "none", "deflate", "lzw", "packbits"
// or "g4"; "chart-language": "zh" or "en", absent for the default; "caption",
// "label-every-strip": booleans}. Every output is kept in memory, named in messages as the
// command's files are. Throws the JSON parser's errors and the entries' parsers' (orientation,
// compression, language).
chart::ChartRequest RequestOf(const std::string& entries);

}  // namespace web
