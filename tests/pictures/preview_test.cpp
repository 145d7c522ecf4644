#include "pictures/preview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "rows_of.h"
#include "drawing/renderer.h"
#include "message_of.h"
#include "core/errors.h"

namespace chart {
namespace {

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
    const PreviewSize s = PreviewSizeFor(c.page_w, c.page_h, {c.dpi, c.dpi});
    EXPECT_EQ(s.width, c.w) << c.dpi;
    EXPECT_EQ(s.height, c.h) << c.dpi;
  }
  EXPECT_EQ(MessageOf([] { PreviewSizeFor(9921, 13701, {0, 0}); }), "Floating point division by zero");
  EXPECT_EQ(MessageOf([] { PreviewSizeFor(0, 0, {0, 0}); }), "Invalid floating point operation");
}

// A page at a resolution per axis: 40 pixels per inch of paper each way, blocks as wide as the
// horizontal resolution makes them and as high as the vertical one does.
TEST(Preview, AResolutionPerAxis) {
  const PreviewSize s = PreviewSizeFor(23811, 8220, {2880, 1440});  // 21 x 14.5 cm
  EXPECT_EQ(s.width, 330);
  EXPECT_EQ(s.height, 228);
  Raster page = WhitePage(100, 80);  // at 400 x 200 DPI: blocks of 10 x 5
  page.SetPixel(19, 9, Colour::Black);
  const Raster preview = MakePreview(RowsOf(page), {400, 200});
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
  const Raster preview = MakePreview(RowsOf(page), {200, 200});
  ASSERT_EQ(preview.Width(), 20);
  ASSERT_EQ(preview.Height(), 16);
  for (std::int64_t y = 0; y < 16; ++y)
    for (std::int64_t x = 0; x < 20; ++x) {
      const bool black = (x == 19 && y == 0) || (x == 11 && y == 6);
      EXPECT_EQ(preview.Pixel(x, y) == Colour::Black, black) << x << "," << y;
    }
}

TEST(Preview, ThinLinesShowAsSolidBlack) {
  Raster page = WhitePage(300, 10);
  page.brush = Colour::Black;
  for (std::int64_t x = 0; x < 300; x += 7) page.FillRect({x, 0, x + 1, 10});
  const Raster preview = MakePreview(RowsOf(page), {400, 400});  // blocks of 10 columns
  ASSERT_EQ(preview.Width(), 30);
  for (std::int64_t x = 0; x < 30; ++x) EXPECT_EQ(preview.Pixel(x, 0), Colour::Black) << x;
}

TEST(Preview, PagePixelsRepeatWhenThePreviewIsLarger) {
  Raster page = WhitePage(3, 2);
  page.SetPixel(1, 0, Colour::Black);
  page.SetPixel(2, 1, Colour::Black);
  const Raster preview = MakePreview(RowsOf(page), {20, 20});  // 6 x 4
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
  const Raster preview = MakePreview(RowsOf(page), {40, 40});
  ASSERT_EQ(preview.Width(), 331);
  ASSERT_EQ(preview.Height(), 457);
  for (std::int64_t y = 0; y < 457; ++y) ASSERT_EQ(0, std::memcmp(page.Row(y), preview.Row(y), 42)) << y;
}

TEST(Preview, EmptyPageGivesEmptyPreview) {
  const Raster preview = MakePreview(RowsOf(Raster()), {300, 300});
  EXPECT_EQ(preview.Width(), 0);
  EXPECT_EQ(preview.Height(), 0);
}

// The grey preview: each pixel the share of white in its block, rounded, where the one-bit one is
// black wherever any pixel is. Blocks of 5 x 5 (at 200 DPI), 10 x 5 (a resolution per axis), and
// page pixels repeated where the preview is larger; columns that cross a word's bytes count whole.
TEST(Preview, GreyAveragesEachBlock) {
  Raster page = WhitePage(100, 80);
  page.brush = Colour::Black;
  page.FillRect({0, 0, 5, 5});     // a whole block
  page.FillRect({5, 0, 6, 5});     // a fifth of one
  page.FillRect({10, 0, 15, 2});   // two fifths
  page.FillRect({60, 10, 61, 11}); // one pixel in 25
  const GreyImage grey = MakeGreyPreview(RowsOf(page), {200, 200});
  ASSERT_EQ(grey.width, 20);
  ASSERT_EQ(grey.height, 16);
  ASSERT_EQ(grey.pixels.size(), 320u);
  const auto at = [&](std::int64_t x, std::int64_t y) { return int{grey.pixels[static_cast<std::size_t>(y * 20 + x)]}; };
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(1, 0), 204);  // 255 x 4 / 5
  EXPECT_EQ(at(2, 0), 153);  // 255 x 3 / 5
  EXPECT_EQ(at(12, 2), 245); // 255 x 24 / 25 = 244.8
  EXPECT_EQ(at(19, 15), 255);
  const Raster bits = MakePreview(RowsOf(page), {200, 200});
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {12, 2}}) EXPECT_EQ(bits.Pixel(x, y), Colour::Black);

  const GreyImage per_axis = MakeGreyPreview(RowsOf(page), {400, 200});  // blocks 10 wide, 5 high
  ASSERT_EQ(per_axis.width, 10);
  EXPECT_EQ(per_axis.pixels[0], 102);  // 30 black of 50: 255 x 20 / 50
  EXPECT_EQ(per_axis.pixels[1], 204);  // 10 black of 50

  Raster small = WhitePage(3, 2);
  small.SetPixel(1, 0, Colour::Black);
  const GreyImage larger = MakeGreyPreview(RowsOf(small), {20, 20});  // 6 x 4
  ASSERT_EQ(larger.width, 6);
  ASSERT_EQ(larger.height, 4);
  const std::vector<std::uint8_t> row0{255, 255, 0, 0, 255, 255};
  EXPECT_EQ(std::vector<std::uint8_t>(larger.pixels.begin(), larger.pixels.begin() + 6), row0);
  EXPECT_EQ(std::vector<std::uint8_t>(larger.pixels.begin() + 6, larger.pixels.begin() + 12), row0);

  const GreyImage empty = MakeGreyPreview(RowsOf(Raster()), {300, 300});
  EXPECT_EQ(empty.width, 0);
  EXPECT_TRUE(empty.pixels.empty());
}

// Each grey pixel against its block counted pixel by pixel, on a page of irregular ink: blocks
// that straddle 64-pixel words, rows whose last word is partial, blocks of one column, and pages
// smaller than the preview, whose pixels repeat.
TEST(Preview, GreyCountsEveryBlockExactly) {
  struct Case {
    std::int64_t width, height;
    Resolution dpi;
  } cases[] = {{1000, 70, {400, 400}}, {1000, 70, {2030, 400}}, {131, 9, {41, 41}}, {64, 3, {40, 40}},
               {200, 50, {130, 300}}, {7, 3, {20, 20}}};
  for (const Case& c : cases) {
    Raster page = WhitePage(c.width, c.height);
    for (std::int64_t y = 0; y < c.height; ++y)
      for (std::int64_t x = 0; x < c.width; ++x)
        if ((x * x + 3 * y * x + y) % 7 < 3) page.SetPixel(x, y, Colour::Black);
    const GreyImage grey = MakeGreyPreview(RowsOf(page), c.dpi);
    const PreviewSize size = PreviewSizeFor(c.width, c.height, c.dpi);
    ASSERT_EQ(grey.width, size.width);
    ASSERT_EQ(grey.height, size.height);
    const auto block = [](std::int64_t i, std::int64_t page_n, std::int64_t n) {
      const std::int64_t from = i * page_n / n;
      return std::pair{from, std::max((i + 1) * page_n / n, from + 1)};
    };
    for (std::int64_t r = 0; r < size.height; ++r) {
      for (std::int64_t col = 0; col < size.width; ++col) {
        const auto [x1, x2] = block(col, c.width, size.width);
        const auto [y1, y2] = block(r, c.height, size.height);
        std::int64_t white = 0;
        for (std::int64_t y = y1; y < y2; ++y)
          for (std::int64_t x = x1; x < x2; ++x) white += page.Pixel(x, y) == Colour::White;
        const std::int64_t area = (x2 - x1) * (y2 - y1);
        ASSERT_EQ(grey.pixels[static_cast<std::size_t>(r * size.width + col)], (white * 255 + area / 2) / area)
            << c.width << " x " << c.height << " at " << c.dpi.across << " x " << c.dpi.along << ", pixel " << col
            << ", " << r;
      }
    }
  }
}

// A grating of one black column in two reads as mid grey, as it does from a distance.
TEST(Preview, GreyShowsAGratingAsGrey) {
  Raster page = WhitePage(1000, 10);
  page.brush = Colour::Black;
  for (std::int64_t x = 0; x < 1000; x += 2) page.FillRect({x, 0, x + 1, 10});
  const GreyImage grey = MakeGreyPreview(RowsOf(page), {400, 400});  // blocks of 10 x 10
  ASSERT_EQ(grey.width, 100);
  for (const std::uint8_t value : grey.pixels) EXPECT_EQ(value, 128);
}

// Turned a quarter turn clockwise, as the chart file turns the page: the left column becomes the
// top row, read from the bottom up.
TEST(Preview, GreyTurnedAsTheFile) {
  const GreyImage picture{3, 2, {1, 2, 3, 4, 5, 6}};
  const GreyImage turned = TurnedQuarter(picture);
  EXPECT_EQ(turned.width, 2);
  EXPECT_EQ(turned.height, 3);
  EXPECT_EQ(turned.pixels, (std::vector<std::uint8_t>{4, 1, 5, 2, 6, 3}));
}

}  // namespace
}  // namespace chart
