// Chart text: one-line labels drawn monochrome into a Raster through FreeType.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "drawing/raster.h"

namespace chart {

// The two fixed lines of the chart. The instruction line asks the viewer to stand at the real
// viewing distance and move the head from side to side: the strip that turns wholly black or white
// gives the LPI. The maker line names the program.
inline constexpr std::string_view kInstructionLine =
    "请站在实际观看距离，左右晃动头部，整条全黑或全白区域对应的数值就是您要的LPI";
inline constexpr std::string_view kMakerLine = "皮驰格光栅线数测试图表软件";
// The same in English, for a chart whose reader does not read Chinese.
inline constexpr std::string_view kInstructionLineEn =
    "At the real viewing distance, move your head side to side: the strip that turns wholly black or white is "
    "the LPI you want";
inline constexpr std::string_view kMakerLineEn = "Pitchgrid lenticular LPI test chart software";
// The Chinese words of a Chinese caption (see CaptionText), which the chart's face must also hold.
inline constexpr std::string_view kCaptionWordsZh = "每条高竖横向，";

// Size in points; pixels_per_inch is the display's logical resolution (96 where there is none).
// A print resolution that differs per axis draws the glyphs stretched: they are drawn at
// horizontal_dpi / vertical_dpi of their width, so that printed at those resolutions they keep
// their shape. 0 for either (or equal ones) draws them as designed.
struct Font {
  int size = 0;
  int pixels_per_inch = 96;
  std::int32_t horizontal_dpi = 0;
  std::int32_t vertical_dpi = 0;
};

// FreeType's monochrome rasterizer fails once an outline reaches 2^15 pixels from the pen, which
// the chart's Chinese glyphs do from an em of about 34000. Half that leaves room for a face whose
// glyphs reach further, and keeps one glyph's bitmap near 32 MB.
constexpr std::int64_t kLargestEm = 16384;

// The em height in page pixels: size x pixels_per_inch / 72, halves rounded away from zero.
// TextWidth, TextHeight and TextOut raise ChartError for an em above 16384, more than the font
// engine draws reliably; the chart's labels stay below 1000.
std::int64_t EmPixels(const Font& font);

// The em's width in page pixels: EmPixels, times horizontal_dpi / vertical_dpi where both are set,
// rounded to nearest (halves away from zero). An em this narrow that rounds to 0 draws nothing;
// one wider than 16384 is an error as a high one is.
std::int64_t EmWidthPixels(const Font& font);

// The one check of a text size against the font engine's limit: raises ChartError (TextTooLarge)
// "Text N pixels high is larger than the font engine can draw (16384 at most)" for an em above
// kLargestEm, or the same with "wide" for an em of some height whose width is above it; the side's
// advice follows after ": " where the caller gives one.
void CheckTextSize(const Font& font, const std::string& too_high_advice = {},
                   const std::string& too_wide_advice = {});

// The text cell: the sum of the glyph advances by the face's ascent plus descent. 0 for an em of
// 0 or less.
std::int64_t TextWidth(const Font& font, std::string_view utf8_text);
std::int64_t TextHeight(const Font& font);

// Paints the cell with its top-left at (x, y) in raster.brush, then the glyphs in black, every
// pixel black or white. Nothing outside the cell or the raster is written; an em of 0 or less
// draws nothing.
void TextOut(Raster& raster, const Font& font, std::int64_t x, std::int64_t y, std::string_view utf8_text);

// The face all chart text uses, found through fontconfig on first use and kept for the process.
// Raises ChartError when no installed face holds every character the chart prints.
struct FaceInfo {
  std::string family;
  std::string file;
  int index = 0;
  int units_per_em = 0;
  int ascent = 0;   // design units above the baseline that the cell holds
  int descent = 0;  // design units below it, positive
};
const FaceInfo& ChartFace();
// Takes the first face of this file for all chart text instead of looking
// one up through fontconfig: for a front end that carries its own font (the page, which has no
// fontconfig). Called before any text is measured or drawn; a file that cannot be opened or lacks
// a character is the error a found face would give.
void UseChartFontFile(const std::string& file);
bool FaceHasGlyph(char32_t code_point);

}  // namespace chart
