// A refusal as the page shows it: beside the entry the error names, in the page's two languages,
// naming entries as the page labels them, never by the command's options.
#pragma once

#include <cstdint>
#include <exception>

#include <nlohmann/json.hpp>

#include "job/chart_request.h"

namespace web {

// {"ok": false, "entry": the id of the entry's field on the page ("" for none),
//  "en": {"message", "hint"}, "zh": {"message", "hint"}}. r: the request as far as it was read.
nlohmann::json PageRefusal(const std::exception& e, const chart::ChartRequest& r);

// The refusal of a chart of bytes bytes that the browser can only download whole, past the
// largest download of limit bytes: told before anything is painted.
nlohmann::json DownloadRefusal(std::uint64_t bytes, std::uint64_t limit);

// The refusal of a PDF gathered to be downloaded that grew past the largest download of limit
// bytes: its size is known only as it is written, so it is told once past it.
nlohmann::json PdfDownloadRefusal(std::uint64_t limit);

}  // namespace web
