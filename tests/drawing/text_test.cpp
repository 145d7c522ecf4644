#include "drawing/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "message_of.h"
#include "core/errors.h"

namespace chart {
namespace {

Raster Page(std::int64_t width, std::int64_t height, Colour colour) {
  Raster page(width, height);
  page.brush = colour;
  page.Fill();
  return page;
}

// Every byte of every row, padding included, so that stray writes past the last column show.
std::vector<std::uint8_t> Bytes(const Raster& page) {
  std::vector<std::uint8_t> bytes;
  for (std::int64_t y = 0; y < page.Height(); ++y) {
    const std::uint8_t* row = page.Row(y);
    bytes.insert(bytes.end(), row, row + page.StrideWords() * 8);
  }
  return bytes;
}

struct Box {
  std::int64_t x1 = std::numeric_limits<std::int64_t>::max(), y1 = x1, x2 = -1, y2 = -1;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x1 << ", " << b.y1 << ", " << b.x2 << ", " << b.y2 << ")";
}

// The smallest box around the pixels of one colour.
Box BoxOf(const Raster& page, Colour colour) {
  Box box;
  for (std::int64_t y = 0; y < page.Height(); ++y)
    for (std::int64_t x = 0; x < page.Width(); ++x)
      if (page.Pixel(x, y) == colour) {
        box.x1 = std::min(box.x1, x), box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x + 1), box.y2 = std::max(box.y2, y + 1);
      }
  return box;
}

constexpr Font kChartFont{120, 96};  // the chart's text at 1200 DPI: em 160

TEST(Text, EmIsSizeTimesPixelsPerInchOver72RoundedHalfAway) {
  struct Case {
    int size, ppi;
    std::int64_t em;
  } cases[] = {
      {120, 96, 160}, {9, 96, 12},  {10, 96, 13}, {11, 96, 15},   {3, 60, 3},  {1, 36, 1},
      {-3, 60, -3},   {-1, 36, -1}, {0, 96, 0},   {12, 0, 0},     {5, 100, 7}, {1, 96, 1},
      {508, 96, 677}, {2147483647, 96, 2863311529},
  };
  for (const Case& c : cases) EXPECT_EQ(EmPixels({c.size, c.ppi}), c.em) << c.size << " pt at " << c.ppi;
}

// The cell height is the em scaled by the face's ascent plus descent, each rounded outward, and
// depends on the em alone, not on how size and resolution make it.
TEST(Text, CellHeightIsTheFaceExtentAtTheEm) {
  const FaceInfo& face = ChartFace();
  ASSERT_GT(face.units_per_em, 0);
  auto ceil_scale = [&](std::int64_t units, std::int64_t em) {
    return (units * em + face.units_per_em - 1) / face.units_per_em;
  };
  const std::int64_t expected = ceil_scale(face.ascent, 160) + ceil_scale(face.descent, 160);
  EXPECT_EQ(TextHeight(kChartFont), expected);
  EXPECT_EQ(TextHeight({160, 72}), expected);
  EXPECT_EQ(TextHeight({240, 48}), expected);
  // A CJK face is taller than its em: the cell must not be the bare em.
  EXPECT_GT(TextHeight(kChartFont), 160);
  EXPECT_EQ(TextHeight({9, 96}), ceil_scale(face.ascent, 12) + ceil_scale(face.descent, 12));
}

TEST(Text, NoEmDrawsNothing) {
  for (Font font : {Font{0, 96}, Font{12, 0}, Font{-12, 96}, Font{1, 35}}) {  // 35 / 72 rounds to 0
    ASSERT_LE(EmPixels(font), 0);
    Raster page = Page(64, 64, Colour::White);
    const auto before = Bytes(page);
    page.brush = Colour::Black;
    TextOut(page, font, 0, 0, "72.1");
    EXPECT_EQ(Bytes(page), before) << font.size << " pt at " << font.pixels_per_inch;
    EXPECT_EQ(TextWidth(font, "72.1"), 0);
    EXPECT_EQ(TextHeight(font), 0);
  }
}

struct CellCase {
  const char* name;
  std::string_view text;
  Font font;
};

const CellCase kCellCases[] = {
    {"label", "72.1", kChartFont},
    {"label with comma", "77,8", Font{30, 96}},
    {"maker line", kMakerLine, Font{30, 96}},
    {"instruction line", kInstructionLine, Font{24, 96}},
};

// A white brush over a black page leaves a white rectangle the size of the cell holding black
// glyphs; on a white page the same glyph pixels are the only black ones. Drawn at an odd position
// so glyph bytes straddle page bytes.
TEST(Text, CellIsPaintedInTheBrushWithBlackGlyphsInside) {
  for (const CellCase& c : kCellCases) {
    SCOPED_TRACE(c.name);
    const std::int64_t w = TextWidth(c.font, c.text), h = TextHeight(c.font);
    ASSERT_GT(w, 0);
    const std::int64_t x = 13, y = 5;
    const Box cell{x, y, x + w, y + h};

    Raster on_black = Page(w + 29, h + 11, Colour::Black);
    on_black.brush = Colour::White;
    TextOut(on_black, c.font, x, y, c.text);
    EXPECT_EQ(BoxOf(on_black, Colour::White), cell);

    Raster on_white = Page(w + 29, h + 11, Colour::White);
    on_white.brush = Colour::White;
    TextOut(on_white, c.font, x, y, c.text);
    const Box ink = BoxOf(on_white, Colour::Black);
    EXPECT_TRUE(ink.x1 >= cell.x1 && ink.y1 >= cell.y1 && ink.x2 <= cell.x2 && ink.y2 <= cell.y2) << ink;

    std::int64_t glyph_pixels = 0;
    for (std::int64_t py = 0; py < h; ++py)
      for (std::int64_t px = 0; px < w; ++px) {
        ASSERT_EQ(on_black.Pixel(x + px, y + py), on_white.Pixel(x + px, y + py)) << px << "," << py;
        glyph_pixels += on_white.Pixel(x + px, y + py) == Colour::Black;
      }
    // Glyphs, neither missing nor the whole cell.
    EXPECT_GT(glyph_pixels, w * h / 50);
    EXPECT_LT(glyph_pixels, w * h / 2);
  }
}

TEST(Text, BlackBrushGivesASolidBlackCell) {
  const std::int64_t w = TextWidth(kChartFont, "75"), h = TextHeight(kChartFont);
  Raster page = Page(w + 20, h + 20, Colour::White);
  page.brush = Colour::Black;
  TextOut(page, kChartFont, 9, 3, "75");
  EXPECT_EQ(BoxOf(page, Colour::Black), (Box{9, 3, 9 + w, 3 + h}));
  for (std::int64_t y = 3; y < 3 + h; ++y)
    for (std::int64_t x = 9; x < 9 + w; ++x) ASSERT_EQ(page.Pixel(x, y), Colour::Black) << x << "," << y;
}

TEST(Text, WidthIsTheSumOfAdvances) {
  EXPECT_EQ(TextWidth(kChartFont, "72.1"),
            TextWidth(kChartFont, "7") + TextWidth(kChartFont, "2") + TextWidth(kChartFont, ".") +
                TextWidth(kChartFont, "1"));
  EXPECT_EQ(TextWidth(kChartFont, ""), 0);
  // Each full-width character advances about one em.
  const std::int64_t maker = TextWidth(kChartFont, kMakerLine);
  EXPECT_GE(maker, 13 * 150);
  EXPECT_LE(maker, 13 * 170);
}

// Text partly or wholly off a small page: what lands on it equals the same spot of the text drawn
// whole on a page with wide margins, and no glyph ink reaches the row padding.
TEST(Text, ClipsToTheRaster) {
  const Font font{30, 96};
  const std::string_view text = "8.8";
  const std::int64_t w = TextWidth(font, text), h = TextHeight(font);
  const std::int64_t width = 37, height = 23, margin = w + h;
  constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max() / 2;
  const struct {
    std::int64_t x, y;
  } cases[] = {
      {-5, -7},     {-w + 3, 2}, {30, 15},    {36, 22},      {-w + 1, -h + 1}, {3, 0},
      {-w, 0},      {width, 0},  {0, -h},     {0, height},   {kFar, kFar},     {-kFar, -kFar},
      {-kFar, 0},   {0, kFar},
  };
  for (Colour ground : {Colour::White, Colour::Black}) {
    for (Colour brush : {Colour::White, Colour::Black}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y << " ground "
                                          << int(ground) << " brush " << int(brush));
        Raster page = Page(width, height, ground);
        const auto before = Bytes(page);
        page.brush = brush;
        TextOut(page, font, c.x, c.y, text);

        const bool near = c.x > -margin && c.x < width + margin && c.y > -margin && c.y < height + margin;
        if (!near) {
          EXPECT_EQ(Bytes(page), before);
          continue;
        }
        Raster whole = Page(width + 2 * margin, height + 2 * margin, ground);
        whole.brush = brush;
        TextOut(whole, font, c.x + margin, c.y + margin, text);
        for (std::int64_t y = 0; y < height; ++y)
          for (std::int64_t x = 0; x < width; ++x)
            ASSERT_EQ(page.Pixel(x, y), whole.Pixel(x + margin, y + margin)) << x << "," << y;
        // Glyph ink past the last column would land in the row padding. A whole-row cell fill may
        // rewrite the padding, so look where the brush matches the ground.
        if (brush != ground) continue;
        const auto after = Bytes(page);
        const std::size_t stride = page.StrideWords() * 8, last = page.RowBytes() - 1;
        const auto past_width = static_cast<std::uint8_t>(0xFF >> (width % 8));  // bits of columns 37..39
        for (std::int64_t y = 0; y < height; ++y) {
          ASSERT_EQ(after[y * stride + last] & past_width, before[y * stride + last] & past_width) << "row " << y;
          for (std::size_t i = last + 1; i < stride; ++i)
            ASSERT_EQ(after[y * stride + i], before[y * stride + i]) << "row " << y << " byte " << i;
        }
      }
    }
  }
}

// Flat-bottomed glyphs stand on the baseline, the cell's ascent below its top, and are drawn at
// the em asked for: their ink is most of an em high.
TEST(Text, GlyphsStandOnTheBaselineAtTheirSize) {
  const FaceInfo& face = ChartFace();
  for (Font font : {Font{9, 96}, Font{30, 96}, kChartFont, Font{30, 96}}) {  // a size again, from the cache
    const std::int64_t em = EmPixels(font);
    const std::int64_t ascent = (face.ascent * em + face.units_per_em - 1) / face.units_per_em;
    for (std::string_view text : {"1", "LPI"}) {
      SCOPED_TRACE(::testing::Message() << text << " at em " << em);
      Raster page = Page(TextWidth(font, text) + 10, TextHeight(font) + 10, Colour::White);
      TextOut(page, font, 3, 2, text);
      const Box ink = BoxOf(page, Colour::Black);
      EXPECT_EQ(ink.y2, 2 + ascent);
      EXPECT_GE(ink.y2 - ink.y1, em / 2);
      EXPECT_LE(ink.y2 - ink.y1, em);
    }
  }
}

// Each glyph lands where the widths of the text before it end: the text after any split, drawn
// alone at the prefix's width, matches the whole text there. Columns near the split are left out,
// where the glyph before it might reach across. At these ems hinting widens some label
// characters by a pixel beyond their plain scaled advance.
TEST(Text, GlyphsLandWhereTheWidthOfTheTextBeforeThemEnds) {
  for (Font font : {Font{11, 96}, Font{25, 72}, Font{30, 96}}) {
    for (std::string_view text : {std::string_view("0123456789.,LPI"), kInstructionLine}) {
      const std::int64_t em = EmPixels(font), w = TextWidth(font, text), h = TextHeight(font);
      Raster whole = Page(w + 8, h, Colour::Black);
      whole.brush = Colour::White;
      TextOut(whole, font, 3, 0, text);
      Raster after(w + 8, h);
      // Split before every character but the first: a continuation byte starts none.
      for (std::size_t split = 1; split < text.size(); ++split) {
        if ((text[split] & 0xC0) == 0x80) continue;
        const std::int64_t at = 3 + TextWidth(font, text.substr(0, split));
        SCOPED_TRACE(::testing::Message() << "em " << em << ", split at byte " << split << ", column " << at);
        after.brush = Colour::Black;
        after.Fill();
        after.brush = Colour::White;
        TextOut(after, font, at, 0, text.substr(split));
        for (std::int64_t y = 0; y < h; ++y)
          for (std::int64_t x = at + em / 4; x < w + 8; ++x)
            ASSERT_EQ(after.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
      }
    }
  }
}

// A glyph whose box misses the page is not drawn at all. Pages a few pixels wide, tiling the
// cell, see exactly what the text drawn whole sets: none is skipped where it has a pixel to set.
TEST(Text, TinyPagesSeeWhatTheWholeTextDraws) {
  constexpr std::int64_t kColumns = 5, kRows = 3;  // not byte multiples, so glyph bytes straddle
  for (Font font : {Font{9, 96}, Font{30, 96}}) {
    for (std::string_view text : {std::string_view("77,8"), kInstructionLine}) {
      const std::int64_t w = TextWidth(font, text), h = TextHeight(font);
      SCOPED_TRACE(::testing::Message() << text << " at em " << EmPixels(font));
      Raster whole = Page(w + kColumns, h + kRows, Colour::Black);
      whole.brush = Colour::White;
      TextOut(whole, font, 0, 0, text);
      Raster tile(kColumns, kRows);  // one page reused: each new one is a large aligned allocation
      for (std::int64_t top = 0; top < h; top += kRows)
        for (std::int64_t left = 0; left < w; left += kColumns) {
          tile.brush = Colour::Black;
          tile.Fill();
          tile.brush = Colour::White;
          TextOut(tile, font, -left, -top, text);
          for (std::int64_t y = 0; y < kRows; ++y)
            for (std::int64_t x = 0; x < kColumns; ++x)
              ASSERT_EQ(tile.Pixel(x, y), whole.Pixel(left + x, top + y)) << left + x << "," << top + y;
        }
    }
  }
}

// FreeType's rasterizer fails once an outline reaches 2^15 pixels; the largest em keeps the chart's
// glyphs well inside. Bands of four rows stand in for a page of some 40 MB: ink half an em up
// shows the glyph at its size, and the flat-bottomed digit still stands on the baseline.
TEST(Text, LargestEmDrawsADigitAndAChineseGlyph) {
  const Font largest{16384, 72};
  const std::int64_t em = EmPixels(largest);
  ASSERT_EQ(em, 16384);
  const FaceInfo& face = ChartFace();
  const std::int64_t ascent = (face.ascent * em + face.units_per_em - 1) / face.units_per_em;
  auto ink_in_rows = [&](std::string_view text, std::int64_t top) {
    Raster band = Page(TextWidth(largest, text), 4, Colour::Black);
    band.brush = Colour::White;
    TextOut(band, largest, 0, -top, text);
    return BoxOf(band, Colour::Black) != Box{};
  };
  for (std::string_view text : {"1", "皮"}) {
    SCOPED_TRACE(text);
    EXPECT_GE(TextWidth(largest, text), em / 3);
    EXPECT_LE(TextWidth(largest, text), em + em / 8);
    EXPECT_TRUE(ink_in_rows(text, ascent - em / 2));
  }
  EXPECT_TRUE(ink_in_rows("1", ascent - 4));
  EXPECT_FALSE(ink_in_rows("1", ascent));
}

// Past the largest em every call refuses, before touching the page, with the same message.
TEST(Text, EmPastTheLargestIsRefused) {
  const struct {
    Font font;
    const char* message;
  } cases[] = {
      {{16385, 72}, "Text 16385 pixels high is larger than the font engine can draw (16384 at most)"},
      {{12289, 96}, "Text 16385 pixels high is larger than the font engine can draw (16384 at most)"},
      {{2147483647, 96}, "Text 2863311529 pixels high is larger than the font engine can draw (16384 at most)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Raster page = Page(40, 40, Colour::Black);
    const auto before = Bytes(page);
    EXPECT_EQ(MessageOf([&] { TextOut(page, c.font, 0, 0, kMakerLine); }), c.message);
    EXPECT_EQ(Bytes(page), before);
    EXPECT_EQ(MessageOf([&] { TextWidth(c.font, "1"); }), c.message);
    EXPECT_EQ(MessageOf([&] { TextHeight(c.font); }), c.message);
    EXPECT_THROW(TextHeight(c.font), ChartError);
  }
}

// Glyphs are cached per size: a second call, even after another size used the same glyphs,
// gives the same page.
TEST(Text, RepeatedCallsGiveTheSamePage) {
  const Font small{30, 96}, large = kChartFont;
  auto draw = [](const Font& font) {
    Raster page = Page(TextWidth(font, "72.1") + 16, TextHeight(font) + 4, Colour::Black);
    page.brush = Colour::White;
    TextOut(page, font, 3, 2, "72.1");
    return Bytes(page);
  };
  const auto small_first = draw(small);
  const auto large_first = draw(large);
  EXPECT_EQ(draw(small), small_first);
  EXPECT_EQ(draw(large), large_first);
  EXPECT_NE(small_first.size(), large_first.size());
}

// Text for a printer whose resolution differs per axis is drawn stretched across, as high as
// ever: printed, it keeps its shape. The stretched size is cached apart from the plain one.
TEST(Text, StretchedAcrossByTheResolutions) {
  const struct {
    std::int32_t horizontal, vertical;
    std::int64_t em_width;
  } widths[] = {{2880, 1440, 320}, {1440, 2880, 80}, {1, 3, 53}, {2, 3, 107}, {0, 1440, 160}, {720, 720, 160}};
  for (const auto& c : widths)
    EXPECT_EQ(EmWidthPixels({120, 96, c.horizontal, c.vertical}), c.em_width) << c.horizontal << "x" << c.vertical;

  const Font wide{120, 96, 2880, 1440};
  const auto ink = [](const Font& font) {
    Raster page = Page(TextWidth(font, "75") + 8, TextHeight(font) + 8, Colour::White);
    TextOut(page, font, 4, 4, "75");
    return BoxOf(page, Colour::Black);
  };
  const Box plain = ink(kChartFont), stretched = ink(wide), again = ink(kChartFont);
  EXPECT_EQ(again, plain);
  EXPECT_EQ(TextHeight(wide), TextHeight(kChartFont));
  EXPECT_EQ(stretched.y2 - stretched.y1, plain.y2 - plain.y1);
  EXPECT_NEAR(static_cast<double>(stretched.x2 - stretched.x1) / static_cast<double>(plain.x2 - plain.x1), 2.0, 0.1);
  EXPECT_NEAR(static_cast<double>(TextWidth(wide, kMakerLine)) / static_cast<double>(TextWidth(kChartFont, kMakerLine)),
              2.0, 0.02);

  // Stretched to nothing, nothing is drawn; stretched past the engine's reach, it is refused.
  Raster page = Page(64, 64, Colour::White);
  const auto before = Bytes(page);
  TextOut(page, Font{1, 96, 1, 3}, 0, 0, "72.1");  // em 1 by a third of a pixel
  EXPECT_EQ(Bytes(page), before);
  EXPECT_EQ(MessageOf([] { TextWidth(Font{120, 96, 200, 1}, "1"); }),
            "Text 32000 pixels wide is larger than the font engine can draw (16384 at most)");
}

TEST(Text, FaceHoldsEveryCharacterTheChartPrints) {
  const FaceInfo& face = ChartFace();
  EXPECT_FALSE(face.family.empty());
  EXPECT_TRUE(std::filesystem::exists(face.file)) << face.file;
  std::u32string required = U"0123456789.,LPI\uFF0C";
  for (std::string_view line : {kInstructionLine, kMakerLine}) {
    // The lines are in UTF-8: three bytes for each CJK or full-width character.
    for (std::size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      if (b < 0x80) {
        required += b, i += 1;
      } else {
        ASSERT_EQ(b & 0xF0, 0xE0) << "byte " << i;
        required += char32_t((b & 0x0F) << 12 | (line[i + 1] & 0x3F) << 6 | (line[i + 2] & 0x3F));
        i += 3;
      }
    }
  }
  for (char32_t cp : required) EXPECT_TRUE(FaceHasGlyph(cp)) << "U+" << std::hex << int(cp);
  EXPECT_EQ(kMakerLine.size(), 13u * 3) << "13 characters";
}

// In a death test's process: finds the chart face under the fontconfig file config, and ends with
// status 3 and the error on standard error when that fails, 0 when it works.
[[noreturn]] void TextUnderFontConfig(const std::string& config) {
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
  try {
    TextHeight(kChartFont);
  } catch (const ChartError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::exit(3);
  }
  std::exit(0);
}

// A machine without a suitable face gets an error naming the package, not empty boxes. Run in a
// fresh process, since the face is found once per process.
TEST(TextDeathTest, NoSuitableFaceIsAClearError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    std::string dirs;
    const char* message;
  } cases[] = {
      {"no fonts", "", "No installed font can draw the chart text.*Install the package fonts-wqy-zenhei"},
      {"Latin fonts only", "<dir>/usr/share/fonts/truetype/dejavu</dir>",
       "No installed font.*the closest, .*, lacks U\\+.*Install the package fonts-wqy-zenhei"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.dirs.empty() && !std::filesystem::exists("/usr/share/fonts/truetype/dejavu")) continue;
    const std::string config = ::testing::TempDir() + "pitchgrid_fonts_" + std::to_string(&c - cases) + ".conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>" << c.dirs << "</fontconfig>\n";
    EXPECT_EXIT(
        TextUnderFontConfig(config),
        ::testing::ExitedWithCode(3), c.message);
  }
}

// In a death test's process: the chart face under the fontconfig file config, as "family|index"
// on standard error.
[[noreturn]] void FaceUnderFontConfig(const std::string& config) {
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
  unsetenv("FONTCONFIG_PATH");
  try {
    std::fprintf(stderr, "%s|%d\n", ChartFace().family.c_str(), ChartFace().index);
  } catch (const ChartError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::exit(3);
  }
  std::exit(0);
}

// The rules of files the main configuration file includes choose the face as they do for every
// other program (the faces expected are fc-match's first): a face rejected there is not drawn in,
// a family preferred there before the chart's is taken, and rules for how faces are drawn or for
// other families change nothing.
TEST(TextDeathTest, IncludedRulesChooseTheFace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string fonts = "/usr/share/fonts/truetype/wqy";
  if (!std::filesystem::exists(fonts + "/wqy-zenhei.ttc")) GTEST_SKIP() << "needs the chart font";
  const std::string dir = ::testing::TempDir() + "pitchgrid_included_rules_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/conf.d");
  const std::string reject_face =
      "<selectfont><rejectfont><pattern><patelt name=\"family\"><string>WenQuanYi Zen Hei</string></patelt>"
      "</pattern></rejectfont></selectfont>";
  const struct {
    const char* name;
    std::string rules;
    const char* face;
  } cases[] = {
      {"a face rejected", reject_face, "^WenQuanYi Zen Hei (Mono\\|1|Sharp\\|2)\n$"},
      {"the file rejected", "<selectfont><rejectfont><glob>*/wqy-zenhei.ttc</glob></rejectfont></selectfont>",
       "No installed font can draw the chart text"},
      {"another family preferred",
       "<alias binding=\"strong\"><family>WenQuanYi Zen Hei</family><prefer><family>WenQuanYi Zen Hei Sharp</family>"
       "</prefer></alias>",
       "^WenQuanYi Zen Hei Sharp\\|2\n$"},
      {"preferred through a generic family",
       "<match><edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>serif</string></edit></match>"
       "<alias binding=\"strong\"><family>serif</family><prefer><family>WenQuanYi Zen Hei Mono</family></prefer>"
       "</alias>",
       "^WenQuanYi Zen Hei Mono\\|1\n$"},
      {"rules that change nothing",
       "<match target=\"font\"><edit name=\"antialias\"><bool>false</bool></edit></match>"
       "<alias binding=\"strong\"><family>Nothing Like It</family><prefer><family>WenQuanYi Zen Hei Sharp</family>"
       "</prefer></alias>",
       "^WenQuanYi Zen Hei\\|0\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config = dir + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fonts << "</dir><cachedir>" << dir
                          << "/cache</cachedir><include>" << dir << "/conf.d</include></fontconfig>\n";
    std::ofstream(dir + "/conf.d/50-rules.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>" << c.rules
                                                   << "</fontconfig>\n";
    EXPECT_EXIT(FaceUnderFontConfig(config), ::testing::ExitedWithCode(std::string(c.face).rfind("No", 0) == 0 ? 3 : 0),
                c.face);
  }
  std::filesystem::remove_all(dir);
}

// A face that fontconfig lists but FreeType cannot open (here a copy cut short after fontconfig
// read it) is an error naming the file and the cause, never a reason to draw in another face.
TEST(TextDeathTest, AFaceThatCannotBeOpenedIsNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path real = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  if (!std::filesystem::exists(real) || std::system("command -v fc-cache >/dev/null") != 0)
    GTEST_SKIP() << "needs the chart font and fc-cache";
  // The death test runs this body again in a new process, which must find the same folder: its
  // name goes down through the environment.
  if (!std::getenv("PITCHGRID_BROKEN_FONT_DIR"))
    setenv("PITCHGRID_BROKEN_FONT_DIR", (::testing::TempDir() + "pitchgrid_broken_font_" + std::to_string(::getpid())).c_str(), 1);
  const std::filesystem::path dir = std::getenv("PITCHGRID_BROKEN_FONT_DIR");
  std::filesystem::create_directories(dir / "fonts");
  const std::filesystem::path copy = dir / "fonts" / "wqy-zenhei.ttc";
  std::filesystem::copy_file(real, copy, std::filesystem::copy_options::overwrite_existing);
  const std::string config = (dir / "fonts.conf").string();
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts").string()
                        << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>\n";
  ASSERT_EQ(std::system(("FONTCONFIG_FILE='" + config + "' fc-cache -f >/dev/null 2>&1").c_str()), 0);
  std::filesystem::resize_file(copy, 1000);  // the folder's cache still lists the whole face
  EXPECT_EXIT(
      TextUnderFontConfig(config),
      ::testing::ExitedWithCode(3),
      "Cannot open the chart font \"" + copy.string() + "\": not a font file the font engine can read");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace chart
