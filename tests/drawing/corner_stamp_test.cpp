#include "drawing/corner_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace chart {
namespace {

constexpr std::int64_t kSide = 150;

struct Run {
  Colour colour;
  std::int64_t length;
};

// Runs of equal pixels along a line of the stamp, from `from` to `to` - 1.
template <typename PixelAt>
std::vector<Run> Runs(std::int64_t from, std::int64_t to, PixelAt pixel_at) {
  std::vector<Run> runs;
  for (std::int64_t i = from; i < to; ++i) {
    const Colour c = pixel_at(i);
    if (runs.empty() || runs.back().colour != c) runs.push_back({c, 0});
    ++runs.back().length;
  }
  return runs;
}

// A swatch seen across its lines: from its first line to its last, lines and gaps are equal in
// width and get finer in steps, 3 then 2 then 1 pixels, each pitch repeated.
void ExpectCoarseToFine(std::vector<Run> runs, const std::string& where) {
  while (!runs.empty() && runs.front().colour == Colour::White) runs.erase(runs.begin());
  while (!runs.empty() && runs.back().colour == Colour::White) runs.pop_back();
  ASSERT_FALSE(runs.empty()) << where;
  std::vector<std::int64_t> pitches;
  std::vector<int> lines_per_pitch;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].colour == Colour::Black) {
      if (pitches.empty() || pitches.back() != runs[i].length) {
        pitches.push_back(runs[i].length);
        lines_per_pitch.push_back(0);
      }
      ++lines_per_pitch.back();
      // The gap after a line is as wide as the line, except at a change of pitch.
      if (i + 2 < runs.size() && runs[i + 2].length == runs[i].length) {
        EXPECT_EQ(runs[i + 1].length, runs[i].length) << where << ", run " << i;
      }
    }
  }
  EXPECT_EQ(pitches, (std::vector<std::int64_t>{3, 2, 1})) << where;
  for (int n : lines_per_pitch) EXPECT_GE(n, 3) << where;
}

TEST(CornerStamp, Is150SquareWithAWhiteTopBand) {
  const Raster& stamp = CornerStamp();
  ASSERT_EQ(stamp.Width(), kSide);
  ASSERT_EQ(stamp.Height(), kSide);
  for (std::int64_t y = 0; y < 15; ++y)
    for (std::int64_t x = 0; x < kSide; ++x) ASSERT_EQ(stamp.Pixel(x, y), Colour::White) << x << "," << y;
}

TEST(CornerStamp, LeftSwatchHasVerticalLinesInThreePitches) {
  const Raster& stamp = CornerStamp();
  // Vertical lines: every swatch row is the same, and a row runs 3, 2, 1 across.
  for (std::int64_t y = 15; y <= 75; ++y)
    for (std::int64_t x = 0; x < kSide / 2; ++x)
      ASSERT_EQ(stamp.Pixel(x, y), stamp.Pixel(x, 15)) << x << "," << y;
  ExpectCoarseToFine(Runs(0, kSide / 2, [&](std::int64_t x) { return stamp.Pixel(x, 40); }), "row 40");
  // The lines fill rows 15 to 75 exactly.
  const auto column = Runs(0, kSide, [&](std::int64_t y) { return stamp.Pixel(7, y); });
  ASSERT_GE(column.size(), 2u);
  EXPECT_EQ(column[1].colour, Colour::Black);
  EXPECT_EQ(column[0].length, 15);
  EXPECT_EQ(column[1].length, 61);
}

TEST(CornerStamp, RightSwatchHasHorizontalLinesInThreePitches) {
  const Raster& stamp = CornerStamp();
  std::int64_t x_first = -1, x_last = -1;  // the swatch's columns, found from its first line
  for (std::int64_t x = kSide / 2; x < kSide; ++x) {
    if (stamp.Pixel(x, 15) == Colour::Black) {
      if (x_first < 0) x_first = x;
      x_last = x;
    }
  }
  ASSERT_GT(x_last - x_first, 40) << "no swatch on the right at row 15";
  for (std::int64_t x = x_first; x <= x_last; ++x) {
    const auto runs = Runs(15, 76, [&](std::int64_t y) { return stamp.Pixel(x, y); });
    const auto first = Runs(15, 76, [&](std::int64_t y) { return stamp.Pixel(x_first, y); });
    ASSERT_EQ(runs.size(), first.size()) << "column " << x;
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].length, first[i].length) << "column " << x;
  }
  const auto column = Runs(15, 76, [&](std::int64_t y) { return stamp.Pixel(x_first, y); });
  EXPECT_EQ(column.back().colour, Colour::Black) << "the finest lines end on row 75";
  ExpectCoarseToFine(column, "column " + std::to_string(x_first));
}

TEST(CornerStamp, HasTextBelowTheSwatches) {
  const Raster& stamp = CornerStamp();
  std::int64_t black_rows = 0;
  for (std::int64_t y = 76; y < kSide; ++y) {
    bool any = false;
    for (std::int64_t x = 0; x < kSide; ++x) any = any || stamp.Pixel(x, y) == Colour::Black;
    black_rows += any;
  }
  EXPECT_GE(black_rows, 14) << "two or more lines of 7-row letters";
}

// The built-in picture is the checked-in file, with PBM's 1-is-black turned into the raster's
// 0-is-black.
TEST(CornerStamp, MatchesTheResourceFile) {
  const std::filesystem::path source = PITCHGRID_SOURCE_DIR;
  std::ifstream in(source / "resources" / "corner_stamp.pbm", std::ios::binary);
  ASSERT_TRUE(in) << source / "resources" / "corner_stamp.pbm";
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = "P4\n150 150\n";
  ASSERT_EQ(file.substr(0, header.size()), header);
  ASSERT_EQ(file.size(), header.size() + 19 * kSide);
  const Raster& stamp = CornerStamp();
  for (std::int64_t y = 0; y < kSide; ++y)
    for (std::int64_t x = 0; x < kSide; ++x) {
      const auto byte = static_cast<unsigned char>(file[header.size() + y * 19 + x / 8]);
      const bool black = (byte >> (7 - x % 8)) & 1;
      ASSERT_EQ(stamp.Pixel(x, y), black ? Colour::Black : Colour::White) << x << "," << y;
    }
}

}  // namespace
}  // namespace chart
