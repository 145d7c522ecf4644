#include "job/chart_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rows_of.h"
#include "drawing/renderer.h"
#include "message_of.h"
#include "core/errors.h"

namespace chart {
namespace {

// Strip LPIs run from centre - CentreIndex x step at the top to the bottom strip's; any of 0 or
// below is refused, at either end, and a step of 0 (one LPI across the sheet) is a chart.
TEST(ChartWarnings, StripLpisOfZeroOrBelowAreRefused) {
  struct Case {
    ChartParameters p;
    std::string message;
  } cases[] = {
      {{210000, 290000, 1200, 750000, 58, 50000}, "Strip 1 of 58 would have an LPI of -70: every strip's LPI must be above 0"},
      {{210000, 290000, 1200, 5000, 58, 1000}, "Strip 1 of 58 would have an LPI of -2.4: every strip's LPI must be above 0"},
      // The top strip at exactly 0: 75 - 25 x 3.
      {{210000, 290000, 1200, 750000, 50, 30000}, "Strip 1 of 50 would have an LPI of 0: every strip's LPI must be above 0"},
      // A falling step takes the bottom strip down.
      {{210000, 290000, 1200, 750000, 58, -30000}, "Strip 58 of 58 would have an LPI of -9: every strip's LPI must be above 0"},
      {{210000, 290000, 1200, 750000, 49, 30000}, "no error"},  // the top strip at 3
      {{210000, 290000, 1200, 750000, 58, 0}, "no error"},
      {{210000, 290000, 1200, 750000, 0, 50000}, "no error"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf([&] { CheckStripLpis(c.p); }), c.message) << c.p.StripCount;
  try {
    CheckStripLpis(cases[0].p);
  } catch (const ChartError& e) {
    EXPECT_EQ(e.kind(), ChartError::Kind::StripLpi);
  }
}

// Each warning from a layout as drawn and measured; the measured LPIs come from the page.
TEST(ChartWarnings, WhatAReadingWouldMisleadAbout) {
  struct Case {
    const char* name;
    ChartParameters p;
    std::vector<std::string> warnings;
  } cases[] = {
      {"the default chart at 300 DPI, no lens under 4 pixels", {210000, 290000, 300, 700000, 58, 1000}, {}},
      {"a uniform chart", {210000, 290000, 600, 750000, 58, 0}, {}},
      {"strips below the paper",
       {210000, 29000, 600, 750000, 20, 1000},
       // 685 rows, pitch 118: strips 0 to 5 (74 to 74.5) reach the page.
       {"14 strips of the 20 asked fall below the paper (from 74.6 LPI on): the range printed is that of the strips "
        "on it, 74 - 74.5"}},
      // 300 / 75 is 4 pixels exactly: not under; 300 / 75.1 is.
      {"lens periods under 4 pixels",
       {210000, 290000, 300, 750000, 6, 1000},
       {"2 strips at 300 DPI have lens periods under 4 pixels (3.9894 at 75.2 LPI): too few pixels per lens to "
        "print the LPI labelled"}},
  };
  for (const Case& c : cases) {
    const ChartLayout layout = LayOutChart(c.p);
    Raster page;
    DrawTestChart(layout, page);
    EXPECT_EQ(ChartWarnings(layout, MeasureStrips(RowsOf(page), layout)), c.warnings) << c.name;
  }
}

// A strip more than a quarter step from its label reads as its neighbour's LPI; the worst is
// named. With a step of 0 no reading can be taken for another strip's.
TEST(ChartWarnings, StripsThatReadOffTheirLabels) {
  const auto measured = [](const ChartLayout& layout, std::vector<std::optional<double>> lpis) {
    ChartMeasure m;
    for (std::size_t i = 0; i < lpis.size(); ++i) {
      StripMeasure s;
      s.index = static_cast<std::int32_t>(i);
      s.lpi = layout.strips[i].lpi;
      s.label = layout.strips[i].label;
      s.measured_lpi = lpis[i];
      m.strips.push_back(s);
    }
    return m;
  };
  // Centred on strip 2 (1.5, ties to even): 74.8, 74.9, 75.
  const ChartLayout stepped = LayOutChart({210000, 290000, 1200, 750000, 3, 1000});
  EXPECT_EQ(ChartWarnings(stepped, measured(stepped, {74.82, 74.88, std::nullopt})), std::vector<std::string>{});
  EXPECT_EQ(ChartWarnings(stepped, measured(stepped, {74.85, 74.96, 75})),
            std::vector<std::string>{"2 strips measure more than a quarter step (0.025 LPI) from their labels: the "
                                     "strip labelled 74.9 carries 74.96 LPI"});
  const ChartLayout falling = LayOutChart({210000, 290000, 1200, 750000, 3, -1000});  // 75.2, 75.1, 75
  EXPECT_EQ(ChartWarnings(falling, measured(falling, {75.2, 75.14, 75})),
            std::vector<std::string>{"1 strip measures more than a quarter step (0.025 LPI) from its label: the strip "
                                     "labelled 75.1 carries 75.14 LPI"});
  const ChartLayout uniform = LayOutChart({210000, 290000, 1200, 750000, 3, 0});
  EXPECT_TRUE(ChartWarnings(uniform, measured(uniform, {74, 76, 75})).empty());
}

// Every strip labelled: where the strips are lower than their labels, the labels of neighbours
// overlap, which is said once; strips as high as their labels say nothing.
TEST(ChartWarnings, OverlappingLabelsOfNeighbours) {
  const auto warnings = [](std::int64_t strip_height) {
    ChartLayout layout = LayOutChart({210000, 50000, 600, 750000, 8, 1000}, 96, strip_height);
    LabelEveryStrip(layout);
    return ChartWarnings(layout, ChartMeasure{});
  };
  EXPECT_EQ(warnings(2000), std::vector<std::string>{"Strips of 0.2 cm are lower than their labels: the labels of "
                                                     "neighbouring strips overlap and may not read"});
  EXPECT_TRUE(warnings(kStripHeight).empty());
  // Every other strip labelled, as by default, at the same height: no neighbours both labelled.
  EXPECT_TRUE(ChartWarnings(LayOutChart({210000, 50000, 600, 750000, 8, 1000}, 96, 2000), ChartMeasure{}).empty());
}

}  // namespace
}  // namespace chart
