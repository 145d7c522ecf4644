#include "files/turned_rows.h"

#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// A page without columns, or without rows, turns to no rows, or to rows without pixels.
TEST(TurnedRows, PageWithoutPixels) {
  for (const auto& [width, height] : {std::pair<std::int64_t, std::int64_t>{0, 129}, {129, 0}, {0, 0}}) {
    const Raster page(width, height);
    TurnedRows rows(page);
    ExpectTurned(page, rows, std::to_string(width) + " x " + std::to_string(height));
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

// Bands of rows as a chart has them: a grating that changes where a strip ends, rules across
// the page, and a label's patch. A block of 64 rows is made from one row per run where it
// changes only a few times across the page; the cases put the changes at a block's first and
// last rows, make more runs than are kept, and mix runs with a patch in one word column.
TEST(TurnedRows, RunsOfAlikeRowsAsAtStripEdgesAndRules) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> changes;  // page rows that start a new grating
    bool patch;                         // a label-like patch of random pixels in rows 70 to 120
  } cases[] = {
      {"one edge", {100}, false},
      {"edges at a block's first and last rows", {73, 135, 136, 137, 199}, false},
      {"three edges in a block", {137, 150, 170}, false},
      {"more edges than runs kept", {137, 140, 150, 160, 170, 190}, false},
      {"every row", {}, false},
      {"edges and a patch", {80, 100, 101, 150}, true},
  };
  const std::int64_t width = 1100, height = 200;
  std::mt19937_64 random(9);
  for (const Case& c : cases) {
    Raster page(width, height);
    std::int64_t grating = 0;
    for (std::int64_t y = 0; y < height; ++y) {
      const bool every_row = c.changes.empty();
      if (every_row || std::count(c.changes.begin(), c.changes.end(), y)) ++grating;
      for (std::int64_t x = 0; x < width; ++x)
        page.SetPixel(x, y, (x + grating) / (2 + grating % 3) % 2 ? Colour::Black : Colour::White);
    }
    if (c.patch)
      for (std::int64_t y = 70; y < 120; ++y)
        for (std::int64_t x = 700; x < 760; ++x) page.SetPixel(x, y, random() % 2 ? Colour::Black : Colour::White);
    for (std::size_t band_bytes : {TurnedRows::kBandBytes, std::size_t{0}}) {
      TurnedRows rows(page, band_bytes);
      ExpectTurned(page, rows, std::string(c.what) + ", " + std::to_string(band_bytes) + " bytes of bands");
    }
  }
}

// A page past 16 MiB has its blocks scanned on the machine's cores, each on its own share: a
// block left out or scanned twice shows in the rows sampled here, which cross every block.
TEST(TurnedRows, LargePageScannedInShares) {
  const std::int64_t width = 8200, height = 16500;
  Raster page(width, height);
  std::mt19937_64 random(11);
  std::vector<std::uint64_t> grating(page.StrideWords());
  for (std::int64_t y = 0; y < height; ++y) {
    if (y % 997 == 0 || random() % 211 == 0)
      for (std::uint64_t& word : grating) word = random() | 0x0101010101010101u;  // never all black
    std::copy(grating.begin(), grating.end(), page.RowWords(y));
    if (y % 300 < 40) page.RowWords(y)[y % page.StrideWords()] = random();  // a label's patch
  }
  TurnedRows rows(page);
  ASSERT_EQ(rows.Height(), width);
  for (std::int64_t y = 0; y < rows.Height(); y += 97) {
    const std::uint8_t* row = rows.Row(y);
    for (std::int64_t x = 0; x < rows.Width(); ++x) {
      const bool black = !(row[x / 8] >> (7 - x % 8) & 1);
      ASSERT_EQ(black, NaiveBlack(page, x, y)) << "output pixel (" << x << ", " << y << ")";
    }
  }
}

// The file's rows are the rows inverted, made into memory of any alignment without touching a
// byte past the row.
TEST(TurnedRows, FileRowsAreTheRowsInvertedWithinTheirBytes) {
  std::mt19937_64 random(4);
  for (std::int64_t height : {1, 8, 63, 64, 65, 100, 129}) {
    const Raster page = RandomPage(70, height, random);
    TurnedRows rows(page);
    std::vector<std::uint8_t> row(rows.RowBytes()), file(rows.RowBytes() + 4, 0xA5);
    for (std::int64_t y = 0; y < rows.Height(); ++y) {
      std::copy_n(rows.Row(y), rows.RowBytes(), row.begin());
      rows.MakeFileRow(y, file.data() + 3);
      for (std::size_t i = 0; i < row.size(); ++i)
        ASSERT_EQ(file[3 + i], static_cast<std::uint8_t>(~row[i])) << height << " rows high, row " << y << ", byte " << i;
      ASSERT_EQ(file[0], 0xA5);
      ASSERT_EQ(file[file.size() - 1], 0xA5) << height << " rows high, row " << y;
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
