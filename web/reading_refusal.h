// A refusal of the photo reader as the page shows it, in the page's two languages, its hint
// naming what to do on the page (click the corners) rather than the command's options.
#pragma once

#include <exception>
#include <string>

#include <nlohmann/json.hpp>

namespace web {

// {"ok": false, "kind": what the page acts on ("ChartNotFound" asks for the corners; "" for
// none), "entry": "", "en": {"message", "hint"}, "zh": {...}}. e: a PhotoError or ReadingError,
// or running out of memory.
nlohmann::json ReadingRefusal(const std::exception& e);

// The refusal of a distance field's text (key "camera", "viewing", "thickness" or "index"),
// beside that field.
nlohmann::json DistanceRefusal(const std::string& key, const std::string& text);

}  // namespace web
