// The caption: one line of the chart's settings printed on the sheet, so that a print can be told
// apart from the next one. It has a room of its own at the foot of the chart, clear of every
// strip and of the reference band.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drawing/chart_layout.h"
#include "parameters/orientation.h"

namespace chart {

// What the caption tells, in the order it is printed.
struct CaptionFacts {
  std::string resolution;      // "1200", or "2880x1440" for a resolution per axis
  std::int64_t centre_lpi = 0; // x 10000
  std::int64_t step = 0;       // x 10000; printed without its sign
  std::int64_t strip_height = kStripHeight;  // micrometres
  std::string width, height;   // the paper as entered, centimetres
  Orientation orientation = Orientation::Vertical;
  std::string date, version;
  // Its words: English as it always was, or Chinese where the chart's language is chosen so.
  ChartLanguage language = ChartLanguage::English;
};

// "1200 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · vertical · 2026-12-13 ·
// Pitchgrid 9.0"; in Chinese "1200 DPI · 75 LPI，每条 ± 0.1 · 条高 0.5 cm · 21 x 29 cm · 竖向 ·
// 2026-12-13 · Pitchgrid 9.0".
std::string CaptionText(const CaptionFacts& facts);

// Adds a "caption" text line in a room of its own at the foot of the chart: below the last strip
// kept, above, below or beside the instruction line, within the strips' columns and clear of the
// reference band, the corner stamps and every other text line, so that it covers no pixel of any
// strip. Where the strips reach down there, the fewest bottom strips that make the room are left
// out (never the centre strip), and layout.strips_given_to_caption counts those that had rows on
// the page. It is set at the chart text's size, else the largest size down to half of it that
// fits the page's width. Returns false, leaving the layout as it was, where it fits nowhere.
bool AddCaption(ChartLayout& layout, std::string_view text);

// Said when the caption fits nowhere, even shortened.
inline constexpr const char* kCaptionLeftOut =
    "The caption does not fit on this paper and was left out";

// Adds the caption to the layout: whole where it fits (AddCaption), else shortened, its parts
// leaving in this order: version, date, paper, strip height, LPI and step; the DPI and the
// orientation, which the printed sheet cannot show by itself, stay longest. Returns the warning
// to give: none for a whole caption, the shortened text, or kCaptionLeftOut.
std::optional<std::string> PlaceCaption(ChartLayout& layout, const CaptionFacts& facts);

}  // namespace chart
