// A refusal of the photo reader as the page shows it, in the page's two languages, its hint
// naming what to do on the page (click the corners) rather than the command's options.
#pragma once

#include <exception>

#include <nlohmann/json.hpp>

namespace web {

// {"ok": false, "kind": what the page acts on ("ChartNotFound" asks for the corners; "" for
// none), "entry": the distance field it names or "", "en": {"message", "hint"}, "zh": {...}}.
// e: a PhotoError or ReadingError, an app::CommandError of the distance options, or running out
// of memory.
nlohmann::json ReadingRefusal(const std::exception& e);

}  // namespace web
