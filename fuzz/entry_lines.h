// The input of the targets fed entry texts: one text a line, in this order: the six entry texts
// (width, height, DPI, centre LPI, strips, step), then the view LPI, the orientation ("vertical" or
// "horizontal"), the compression ("none", "deflate", "lzw", "packbits" or "g4"), the lens view's
// form ("frames" for the animation, anything else a sheet) and the number of viewing angles. Lines
// the input runs out before, and empty knob lines, keep their defaults: the window's entries, the
// centre LPI as the view LPI, vertical, every compression in turn, a sheet and 8 angles. So a
// one-line file varies the width alone.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "parameters/chart_parameters.h"

namespace fuzz {

// The lines after the entry texts, as given; none where the input ran out or the line is empty.
struct Knobs {
  std::optional<std::string> view_lpi, orientation, compression, form, views;
};

struct EntryLines {
  chart::ChartFieldTexts texts;
  Knobs knobs;
};

inline EntryLines SplitEntryLines(std::string_view input) {
  EntryLines in;
  chart::ChartFieldTexts& t = in.texts;
  Knobs& k = in.knobs;
  std::string* fields[] = {&t.width, &t.height, &t.dpi, &t.lpi, &t.strips, &t.step};
  std::optional<std::string>* knobs[] = {&k.view_lpi, &k.orientation, &k.compression, &k.form, &k.views};
  constexpr std::size_t kFields = std::size(fields);
  for (std::size_t line = 0; line < kFields + std::size(knobs) && !input.empty(); ++line) {
    const std::size_t end = input.find('\n');
    std::string text(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (line < kFields) *fields[line] = std::move(text);
    else if (!text.empty()) *knobs[line - kFields] = std::move(text);
  }
  return in;
}

}  // namespace fuzz
