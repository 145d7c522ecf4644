/*
 * Tests the one-bit preview: its size, forty pixels per inch of paper each way, and its pixels,
 * each black when any page pixel in its block is. They cover a resolution per axis, thin lines,
 * pages smaller than the preview whose pixels repeat, an exact copy at 40 DPI and an empty page.
 * Each test builds a white page, marks pixels, then checks every preview pixel.
 */
#include "drawing/preview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drawing/renderer.h"
#include "message_of.h"
#include "parameters/errors.h"

namespace chart {
namespace {

// The tests take every pixel they do not set as white, so the page is filled before any is marked.
Raster WhitePage(std::int64_t w, std::int64_t h) {
  Raster r(w, h);
  r.Fill();
  return r;
}

TEST(Preview, SizeIsFortyPixelsPerInchOfPaper) {
  struct Case {
    std::int64_t page_w, page_h;
    std::int32_t dpi;
    std::int64_t w, h;
  } cases[] = {
      {2480, 3425, 300, 330, 456},      {9921, 13701, 1200, 330, 456}, {42000, 58000, 5080, 330, 456},
      {331, 457, 40, 331, 457},         {13701, 19843, 1200, 456, 661},
      {9921, 13701, -1200, 0, 0},  // a negative DPI gives an empty preview
  };
  for (const Case& c : cases) {
    // Sizes truncate: 2480 pixels at 300 DPI is 8.27 inches, times 40 is 330.7, giving 330; 3425
    // gives 456.7, so 456.
    const PreviewSize s = PreviewSizeFor(c.page_w, c.page_h, c.dpi);
    EXPECT_EQ(s.width, c.w) << c.dpi;
    EXPECT_EQ(s.height, c.h) << c.dpi;
  }
  // A zero resolution divides by zero and comes out as this error's message; with a zero page as
  // well, zero over zero gives the invalid-operation message.
  EXPECT_EQ(MessageOf([] { PreviewSizeFor(9921, 13701, 0); }), "Floating point division by zero");
  EXPECT_EQ(MessageOf([] { PreviewSizeFor(0, 0, 0); }), "Invalid floating point operation");
}

// A page at a resolution per axis: 40 pixels per inch of paper each way, blocks as wide as the
// horizontal resolution makes them and as high as the vertical one does.
TEST(Preview, AResolutionPerAxis) {
  const PreviewSize s = PreviewSizeFor(23811, 8220, 2880, 1440);  // 21 x 14.5 cm
  EXPECT_EQ(s.width, 330);
  EXPECT_EQ(s.height, 228);
  Raster page = WhitePage(100, 80);  // at 400 x 200 DPI: blocks of 10 x 5
  page.SetPixel(19, 9, Colour::Black);
  // 100 / 400 x 40 is 10 wide and 80 / 200 x 40 is 16 high, so pixel (19, 9) lands in block (19 /
  // 10, 9 / 5), that is (1, 1).
  const Raster preview = MakePreview(page, 400, 200);
  ASSERT_EQ(preview.Width(), 10);
  ASSERT_EQ(preview.Height(), 16);
  for (std::int64_t y = 0; y < 16; ++y)
    for (std::int64_t x = 0; x < 10; ++x)
      EXPECT_EQ(preview.Pixel(x, y), x == 1 && y == 1 ? Colour::Black : Colour::White) << x << "," << y;
}

TEST(Preview, OneBlackPagePixelMakesItsBlockBlack) {
  Raster page = WhitePage(100, 80);  // at 200 DPI: blocks of 5 x 5
  page.SetPixel(99, 0, Colour::Black);
  page.SetPixel(57, 33, Colour::Black);
  const Raster preview = MakePreview(page, 200);
  ASSERT_EQ(preview.Width(), 20);
  ASSERT_EQ(preview.Height(), 16);
  for (std::int64_t y = 0; y < 16; ++y)
    for (std::int64_t x = 0; x < 20; ++x) {
      // Blocks of 5: (99, 0) lands in (19, 0) and (57, 33) in (11, 6).
      const bool black = (x == 19 && y == 0) || (x == 11 && y == 6);
      EXPECT_EQ(preview.Pixel(x, y) == Colour::Black, black) << x << "," << y;
    }
}

TEST(Preview, ThinLinesShowAsSolidBlack) {
  Raster page = WhitePage(300, 10);
  page.brush = Colour::Black;
  // A line every 7 columns means each 10-column block holds at least one, so every preview column
  // is black.
  for (std::int64_t x = 0; x < 300; x += 7) page.FillRect({x, 0, x + 1, 10});
  const Raster preview = MakePreview(page, 400);  // blocks of 10 columns
  ASSERT_EQ(preview.Width(), 30);
  for (std::int64_t x = 0; x < 30; ++x) EXPECT_EQ(preview.Pixel(x, 0), Colour::Black) << x;
}

TEST(Preview, PagePixelsRepeatWhenThePreviewIsLarger) {
  Raster page = WhitePage(3, 2);
  page.SetPixel(1, 0, Colour::Black);
  page.SetPixel(2, 1, Colour::Black);
  // 3 / 20 x 40 is 6 and 2 / 20 x 40 is 4, so each page pixel becomes a 2 x 2 square.
  const Raster preview = MakePreview(page, 20);  // 6 x 4
  const char* rows[] = {"..##..", "..##..", "....##", "....##"};
  for (std::int64_t y = 0; y < 4; ++y)
    for (std::int64_t x = 0; x < 6; ++x)
      EXPECT_EQ(preview.Pixel(x, y) == Colour::Black, rows[y][x] == '#') << x << "," << y;
}

TEST(Preview, AtFortyDpiItIsThePage) {
  Raster page;
  DrawTestChart(40, 58, page, 210000, 290000, 750000, 1000);
  ASSERT_EQ(page.Width(), 331);
  ASSERT_EQ(page.Height(), 457);
  const Raster preview = MakePreview(page, 40);
  ASSERT_EQ(preview.Width(), 331);
  ASSERT_EQ(preview.Height(), 457);
  // A row of 331 one-bit pixels takes 42 bytes (41 full, plus 3 bits), so comparing 42 bytes
  // covers the whole row.
  for (std::int64_t y = 0; y < 457; ++y) ASSERT_EQ(0, std::memcmp(page.Row(y), preview.Row(y), 42)) << y;
}

TEST(Preview, EmptyPageGivesEmptyPreview) {
  const Raster preview = MakePreview(Raster(), 300);
  EXPECT_EQ(preview.Width(), 0);
  EXPECT_EQ(preview.Height(), 0);
}

}  // namespace
}  // namespace chart
