/*
 * Checks the one-bit raster: its byte layout, its size limits, clipped fills and outlines, and the
 * stretching copy. The copy is compared pixel by pixel against ReferenceCopy, which applies the
 * same rule one pixel at a time. FromText and RowText turn pictures into rows of text and back, so
 * each expectation reads as the pixels it describes.
 */
#include "drawing/raster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"

namespace chart {
namespace {

// Rows drawn as text: '#' black, '.' white.
std::string RowText(const Raster& r, std::int64_t y) {
  std::string s;
  for (std::int64_t x = 0; x < r.Width(); ++x) s += r.Pixel(x, y) == Colour::Black ? '#' : '.';
  return s;
}

Raster FromText(const std::vector<std::string>& rows) {
  // Width comes from the first row, so rows must be non-empty and of one length; Fill then leaves
  // every pixel white before the black ones are set.
  Raster r(static_cast<std::int64_t>(rows[0].size()), static_cast<std::int64_t>(rows.size()));
  r.Fill();
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') r.SetPixel(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), Colour::Black);
  return r;
}

TEST(Raster, RowsReadAsBytesMostSignificantBitFirst) {
  Raster r(20, 2);
  // Width 20 needs three bytes a row, padded to one 8-byte word. White pixels are 1 bits, so black
  // at column 9 clears bit 1 of byte 1, giving 0xBF.
  EXPECT_EQ(r.RowBytes(), 3u);
  EXPECT_EQ(r.StrideWords(), 1u);
  r.Fill();
  r.SetPixel(0, 0, Colour::Black);
  r.SetPixel(9, 1, Colour::Black);
  EXPECT_EQ(r.Row(0)[0], 0x7F);
  EXPECT_EQ(r.Row(1)[1], 0xBF);
  EXPECT_EQ(r.Row(1)[0], 0xFF);
}

TEST(Raster, DefaultIsEmptyAndTooLargeFailsBeforeAllocating) {
  Raster r;
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  // 2^40 by 2^30 is 2^70 pixels, and INT64_MAX squared is far past 64 bits; both must raise
  // ResourceError.
  for (auto size : {std::pair<std::int64_t, std::int64_t>{1LL << 40, 1LL << 30}, {INT64_MAX, INT64_MAX}}) {
    try {
      r.SetSize(size.first, size.second);
      ADD_FAILURE() << "no error";
    } catch (const ResourceError& e) {
      EXPECT_STREQ(e.what(), "Out of system resources");
    }
  }
  // A negative width gives an empty raster, not an error.
  r.SetSize(-5, 3);
  EXPECT_EQ(r.Width(), 0);
}

TEST(Raster, FillRectAndRectangleAreClipped) {
  Raster r(70, 6);
  r.Fill();
  r.brush = Colour::Black;
  // Rect ends are exclusive: {-3,1,2,2} clips to columns 0 and 1 of row 1, and {62,1,99,2} to the
  // last eight columns.
  r.FillRect({-3, 1, 2, 2});
  r.FillRect({62, 1, 99, 2});
  EXPECT_EQ(RowText(r, 1), "##" + std::string(60, '.') + std::string(8, '#'));
  r.brush = Colour::White;
  // Rectangle draws a one-pixel black border and fills the inside with the brush, so a white brush
  // shows only the outline.
  r.Rectangle({60, 2, 66, 6});
  EXPECT_EQ(RowText(r, 2).substr(58), "..######....");
  EXPECT_EQ(RowText(r, 3).substr(58), "..#....#....");
  EXPECT_EQ(RowText(r, 5).substr(58), "..######....");
  r.brush = Colour::Black;
  r.Rectangle({0, 3, 4, 5});
  EXPECT_EQ(RowText(r, 4).substr(0, 6), "####..");
  r.Rectangle({5, 3, 5, 6});  // empty
  EXPECT_EQ(RowText(r, 4).substr(4, 3), "...");
}

// The stretch rule written pixel by pixel: the oracle for the word-wise copy.
void ReferenceCopy(Raster& dst, const Rect& d, const Raster& src, const Rect& s) {
  // Destination column j covers source columns j*S/W up to (j+1)*S/W of row s.y1 and is black if
  // any of them is, so a shrink keeps thin lines. For example, 300 into 4 gives column 1 the span
  // 75 to 150. The 128-bit products keep these spans from overflowing.
  const std::int64_t S = s.x2 - s.x1, W = d.x2 - d.x1;
  if (S <= 0 || W <= 0) return;
  for (std::int64_t j = 0; j < W; ++j) {
    const std::int64_t from = static_cast<std::int64_t>(__int128{j} * S / W);
    std::int64_t to = static_cast<std::int64_t>(__int128{j + 1} * S / W);
    // When growing, each column takes the single pixel at from: 40 into 127 gives column 10 the
    // source pixel 400/127 = 3.
    if (S < W) to = from + 1;
    bool any = false, black = false;
    for (std::int64_t c = std::max<std::int64_t>(s.x1 + from, 0); c < std::min(s.x1 + to, src.Width()); ++c) {
      any = true;
      black |= src.Pixel(c, s.y1) == Colour::Black;
    }
    // A span wholly outside the source leaves the destination column as it was.
    if (!any) continue;
    for (std::int64_t y = d.y1; y < d.y2; ++y)
      dst.SetPixel(d.x1 + j, y, black ? Colour::Black : Colour::White);
  }
}

TEST(Raster, CopyRectKeepsBlackWhenShrinkingAndRepeatsWhenGrowing) {
  Raster pattern(300, 1);
  pattern.Fill();
  for (std::int64_t x = 0; x < 300; ++x)
    if (x % 23 < 3 || x == 101 || x == 299) pattern.SetPixel(x, 0, Colour::Black);
  struct Case {
    Rect dest, src;
  } cases[] = {
      {{5, 1, 70, 4}, {0, 0, 300, 1}},      // shrink 300 -> 65
      {{2, 0, 6, 2}, {0, 0, 300, 1}},       // shrink 300 -> 4: several runs fall on each column
      {{-2, 0, 2, 2}, {3, 0, 290, 1}},      // the same, off the left edge
      {{7, 0, 9, 2}, {224, 0, 374, 1}},     // shrink 150 -> 2: a lone pixel starts the second column
      {{0, 0, 64, 2}, {0, 0, 64, 1}},       // one to one
      {{3, 0, 130, 5}, {0, 0, 40, 1}},      // grow 40 -> 127
      {{-20, 0, 60, 3}, {10, 0, 250, 1}},   // off the left edge
      {{100, 2, 200, 9}, {0, 0, 200, 1}},   // off the right and bottom edges
      {{7, 0, 120, 2}, {250, 0, 400, 1}},   // source past its end: those columns keep the page
      {{7, 0, 120, 2}, {-50, 0, 60, 1}},    // source before its start
      {{10, 0, 9, 2}, {0, 0, 10, 1}},       // empty destination
      {{10, 0, 20, 2}, {0, 0, 0, 1}},       // empty source
      {{5, 0, 105, 2}, {0, 0, 1LL << 55, 1}},   // a span whose products pass 64 bits
      {{5, 0, 105, 2}, {-(1LL << 50), 0, 200, 1}},
  };
  for (const Case& c : cases) {
    Raster got(150, 8), want(150, 8);
    for (Raster* r : {&got, &want}) {
      r->Fill();
      // Row 1 alternates black and white, so any column the copy should have skipped shows whether
      // it kept its pixels.
      for (std::int64_t x = 0; x < 150; x += 2) r->SetPixel(x, 1, Colour::Black);  // some background
    }
    got.CopyRect(c.dest, pattern, c.src);
    ReferenceCopy(want, c.dest, pattern, c.src);
    for (std::int64_t y = 0; y < 8; ++y)
      EXPECT_EQ(RowText(got, y), RowText(want, y)) << "dest x1 " << c.dest.x1 << " src " << c.src.x1 << ".." << c.src.x2 << " row " << y;
  }
}

TEST(Raster, DrawCopiesOneToOneAndClips) {
  const Raster picture = FromText({"#..", ".#.", "..#"});
  Raster page(4, 3);
  page.brush = Colour::Black;
  page.Fill();
  // Draw copies white pixels too, and drops what falls off the page: at (2,-2) only the picture's
  // row 2 lands.
  page.Draw(-1, 1, picture);
  page.Draw(2, -2, picture);
  EXPECT_EQ(RowText(page, 0), "##..");
  EXPECT_EQ(RowText(page, 1), "..##");
  EXPECT_EQ(RowText(page, 2), "#.##");
}

}  // namespace
}  // namespace chart
