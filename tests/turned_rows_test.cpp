#include "turned_rows.h"

#include <gtest/gtest.h>

#include <utility>

#include <random>
#include <string>

namespace chart {
namespace {

// The turn done the slow way: output pixel (x', y') is page pixel (y', height - 1 - x').
bool NaiveBlack(const Raster& page, std::int64_t x_out, std::int64_t y_out) {
  return page.Pixel(y_out, page.Height() - 1 - x_out) == Colour::Black;
}

// Every pixel of every row against the naive turn, and the bits past the width white.
void ExpectTurned(const Raster& page, PageRows& rows, const std::string& what) {
  ASSERT_EQ(rows.Width(), page.Height()) << what;
  ASSERT_EQ(rows.Height(), page.Width()) << what;
  for (std::int64_t y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* row = rows.Row(y);
    for (std::int64_t x = 0; x < static_cast<std::int64_t>(rows.RowBytes()) * 8; ++x) {
      const bool black = !(row[x / 8] >> (7 - x % 8) & 1);
      const bool expected = x < rows.Width() && NaiveBlack(page, x, y);
      if (black != expected) {
        ADD_FAILURE() << what << ": output pixel (" << x << ", " << y << ") is " << (black ? "black" : "white");
        return;
      }
    }
  }
}

// Random pixels, and random bits in the row padding past the width, which must not show.
Raster RandomPage(std::int64_t width, std::int64_t height, std::mt19937_64& random) {
  Raster page(width, height);
  for (std::int64_t y = 0; y < height; ++y)
    for (std::size_t w = 0; w < page.StrideWords(); ++w) page.RowWords(y)[w] = random();
  return page;
}

// Every row the same: vertical stripes of varying widths, as inside a grating; padding black.
Raster StripedPage(std::int64_t width, std::int64_t height) {
  Raster page(width, height);
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::size_t w = 0; w < page.StrideWords(); ++w) page.RowWords(y)[w] = 0;
    for (std::int64_t x = 0; x < width; ++x)
      page.SetPixel(x, y, (x / 3 + x / 7) % 2 ? Colour::Black : Colour::White);
  }
  return page;
}

TEST(TurnedRows, LopsidedPageTurnsClockwise) {
  // 9 x 3: black at the top-right and bottom-left corners.
  Raster page(9, 3);
  page.Fill();
  page.SetPixel(8, 0, Colour::Black);
  page.SetPixel(0, 2, Colour::Black);
  TurnedRows rows(page);
  EXPECT_EQ(rows.Width(), 3);
  EXPECT_EQ(rows.Height(), 9);
  EXPECT_EQ(rows.RowBytes(), 1u);
  // The bottom-left corner comes to the top-left, the top-right to the bottom-right.
  EXPECT_EQ(rows.Row(0)[0], 0x7F);
  for (int y = 1; y < 8; ++y) EXPECT_EQ(rows.Row(y)[0], 0xFF) << y;
  EXPECT_EQ(rows.Row(8)[0], 0xDF);
}

TEST(TurnedRows, MatchesThePixelByPixelTurnAroundWordAndBandEdges) {
  const std::int64_t sizes[] = {1, 3, 9, 63, 64, 65, 127, 128, 129};
  std::mt19937_64 random(12);
  for (std::int64_t width : sizes) {
    for (std::int64_t height : sizes) {
      const std::string size = std::to_string(width) + " x " + std::to_string(height);
      const Raster random_page = RandomPage(width, height, random);
      TurnedRows random_rows(random_page);
      ExpectTurned(random_page, random_rows, "random " + size);
      const Raster striped_page = StripedPage(width, height);
      TurnedRows striped_rows(striped_page);
      ExpectTurned(striped_page, striped_rows, "striped " + size);
    }
  }
}

// Rows alike but in a few places, as a grating under a label: blocks are read whole only where
// their rows differ, so a lone pixel in any word column, or at a page edge, must still turn.
TEST(TurnedRows, RowsAlikeButInAFewPlaces) {
  const std::int64_t width = 1100, height = 200;
  for (const auto& [x, y] : {std::pair<std::int64_t, std::int64_t>{0, 0}, {1099, 199}, {64, 70}, {640, 127},
                             {1023, 128}, {1024, 5}, {513, 199}}) {
    Raster page = StripedPage(width, height);
    page.SetPixel(x, y, page.Pixel(x, y) == Colour::Black ? Colour::White : Colour::Black);
    page.SetPixel(width - 1 - x, height - 1 - y, Colour::Black);
    for (std::size_t group_bytes : {std::size_t{1}, TurnedRows::kBandBytes}) {
      TurnedRows rows(page, group_bytes);
      ExpectTurned(page, rows, "pixel " + std::to_string(x) + "," + std::to_string(y));
    }
  }
}

TEST(TurnedRows, LaterBandsLeaveNothingOfEarlierOnes) {
  // The first word column black, the rest white: band 0 black, the partial band 1 white.
  Raster page(100, 70);
  page.Fill();
  page.brush = Colour::Black;
  page.FillRect({0, 0, 64, 70});
  TurnedRows rows(page);
  ExpectTurned(page, rows, "black band then white band");
  std::mt19937_64 random(5);
  const Raster noisy = RandomPage(200, 130, random);
  TurnedRows noisy_rows(noisy);
  ExpectTurned(noisy, noisy_rows, "random, three bands and a part");
}

TEST(TurnedRows, BandsMadeInGroupsOfAnySize) {
  // 1100 pixels are 18 words: groups of 16 and 2 by default; a band 65 pixels wide is 1 KiB.
  std::mt19937_64 random(3);
  for (std::int64_t height : {3, 65}) {
    const Raster page = RandomPage(1100, height, random);
    for (std::size_t band_bytes : {TurnedRows::kBandBytes, std::size_t{3072}, std::size_t{1024}, std::size_t{0}}) {
      TurnedRows rows(page, band_bytes);
      ExpectTurned(page, rows, std::to_string(height) + " rows high, " + std::to_string(band_bytes) + " bytes of bands");
    }
  }
}

TEST(TurnedRows, AWriterMayStartOverAtRowZero) {
  std::mt19937_64 random(7);
  const Raster page = RandomPage(1100, 90, random);
  TurnedRows rows(page);
  for (std::int64_t y = 0; y < 600; ++y) rows.Row(y);
  ExpectTurned(page, rows, "started over from the second group of columns");
  ExpectTurned(page, rows, "started over from the last band");
}

TEST(TurnedRows, EmptyPageHasNoRows) {
  const Raster page;
  TurnedRows rows(page);
  EXPECT_EQ(rows.Width(), 0);
  EXPECT_EQ(rows.Height(), 0);
}

}  // namespace
}  // namespace chart
