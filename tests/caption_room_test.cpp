// The caption's room in the settings the layout tests leave out: strips that fill the paper down
// to the centre one, strips too low for a grating row, a resolution under 150 DPI, and one strip
// given to the caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/caption.h"
#include "drawing/chart_layout.h"
#include "job/chart_warnings.h"

namespace chart {
namespace {

const std::string kShortCaption = "300 DPI · vertical";
const std::string kWholeCaption =
    "1200 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · vertical · 2026-12-13 · Pitchgrid 9.0";

std::int32_t WithRows(const ChartLayout& layout) {
  std::int32_t n = 0;
  for (const StripLayout& s : layout.strips) n += s.rows.has_value();
  return n;
}

// Bottom strips make way for the caption, the centre strip never (it carries the estimate): where
// only it could, the caption is left out and the layout stays as it was. Strips given are counted
// only where they had grating rows. Strips of 2 cm on a sheet 6 cm wide at 300 DPI fill it down.
TEST(CaptionRoom, StripsMakeWayDownToTheCentreOneAndCountWhenTheyHadRows) {
  const struct {
    const char* name;
    ChartParameters p;
    Resolution r;
    std::int64_t strip_height;
    const std::string& caption;
    bool placed;
    std::size_t kept;      // strips of the layout left
    std::int32_t given;    // of those given, the ones with grating rows
  } cases[] = {
      {"room only in the centre strip's place", {60000, 60000, 300, 750000, 5, 1000}, {300, 300}, 20000, kShortCaption,
       false, 4, 0},
      {"room in the strip below the centre one", {60000, 65000, 300, 750000, 5, 1000}, {300, 300}, 20000,
       kShortCaption, true, 3, 1},
      {"one strip, filling the paper", {60000, 20000, 300, 750000, 1, 1000}, {300, 300}, 20000, kShortCaption, false,
       1, 0},
      // At 25 DPI the last strip on the wide sheet is too low for a grating row.
      {"a strip without grating rows given", {400000, 290000, 25, 750000, 58, 1000}, {25, 25}, kStripHeight,
       kWholeCaption, true, 56, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChartLayout plain = LayOutChart(c.p, c.r, 96, c.strip_height);
    ChartLayout with = plain;
    EXPECT_EQ(AddCaption(with, c.caption), c.placed);
    EXPECT_EQ(with.strips.size(), c.kept);
    EXPECT_GT(static_cast<std::int32_t>(with.strips.size()), with.geometry.CentreIndex);
    EXPECT_EQ(with.strips_given_to_caption, c.given);
    EXPECT_EQ(WithRows(plain) - WithRows(with), c.given);
    EXPECT_EQ(with.text_lines.size(), plain.text_lines.size() + (c.placed ? 1 : 0));
  }
}

// Below the last strip kept, the caption stands a few rows apart from it, more than the two white
// rows that part strips, however low the resolution along the lenses.
TEST(CaptionRoom, StandsApartFromTheStripAboveAtAnyResolution) {
  for (const std::int32_t dpi : {40, 100, 120, 149, 300}) {
    ChartLayout layout = LayOutChart({210000, 290000, dpi, 750000, 58, 1000}, {dpi, dpi}, 96, kStripHeight);
    ASSERT_TRUE(AddCaption(layout, kShortCaption)) << dpi;
    const Rect& cell = layout.text_lines.back().cell;
    const Rect& above = layout.strips.back().grating;
    ASSERT_GE(cell.y1, above.y2) << dpi << ": not below the last strip";
    EXPECT_GE(cell.y1 - above.y2, 3) << dpi;
  }
}

// The warning names the strips given to the caption by their LPIs: one strip by its own.
TEST(CaptionRoom, TheWarningNamesTheStripsGiven) {
  const struct {
    ChartParameters p;
    std::vector<std::string> warnings;
  } cases[] = {
      // 74.8, 74.9, 75 kept; 75.1 given; 75.2 below the paper.
      {{60000, 65000, 300, 750000, 5, 1000},
       {"The caption takes the place of the last strip on the paper (75.1 LPI): the range printed is that of the "
        "strips above it, 74.8 - 75",
        "1 strip of the 5 asked fall below the paper (from 75.2 LPI on): the range printed is that of the strips on "
        "it, 74.8 - 75"}},
      // 74.8, 74.9, 75 kept; 75.1 and 75.2 given.
      {{60000, 80000, 300, 750000, 5, 1000},
       {"The caption takes the place of the last 2 strips on the paper (75.1 - 75.2 LPI): the range printed is that "
        "of the strips above it, 74.8 - 75"}},
  };
  for (const auto& c : cases) {
    ChartLayout layout = LayOutChart(c.p, {300, 300}, 96, 20000);
    ASSERT_TRUE(AddCaption(layout, kShortCaption)) << c.p.PaperHeight;
    EXPECT_EQ(ChartWarnings(layout, ChartMeasure{}), c.warnings) << c.p.PaperHeight;
  }
}

}  // namespace
}  // namespace chart
