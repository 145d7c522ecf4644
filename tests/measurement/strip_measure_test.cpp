#include "measurement/strip_measure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rows_of.h"
#include "drawing/corner_stamp.h"
#include "drawing/renderer.h"
#include "drawing/text.h"
#include "message_of.h"
#include "core/errors.h"

namespace chart {
namespace {

Raster Drawn(const ChartParameters& p) {
  Raster page;
  DrawTestChart(p.Dpi, p.StripCount, page, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep);
  return page;
}

// Every strip of real charts measures within a small fraction of its label, the strip under the
// maker line and the one under the instruction line included.
TEST(MeasureStrips, DrawnChartsCarryTheirLabelledLpi) {
  struct Case {
    std::int32_t dpi;
    std::int64_t centre_lpi, step;
    double tolerance;
  } cases[] = {{600, 750000, 1000, 0.003}, {600, 400000, 1000, 0.003}, {600, 1000000, 1000, 0.004},
               {1200, 750000, 500, 0.002}, {300, 750000, 1000, 0.006}};
  for (const Case& c : cases) {
    const ChartParameters p{210000, 290000, c.dpi, c.centre_lpi, 58, c.step};
    const ChartMeasure m = MeasureStrips(RowsOf(Drawn(p)), LayOutChart(p));
    ASSERT_EQ(m.strips.size(), 58u);
    for (const StripMeasure& s : m.strips) {
      ASSERT_TRUE(s.measured_lpi) << c.dpi << " DPI, strip " << s.index;
      EXPECT_NEAR(*s.measured_lpi, double(s.lpi) / 10000, c.tolerance) << c.dpi << " DPI, strip " << s.index;
      EXPECT_GT(s.runs, 100) << c.dpi << " DPI, strip " << s.index;
    }
    ASSERT_TRUE(m.largest_difference);
    EXPECT_LT(*m.largest_difference, c.tolerance);
  }
}

// At a resolution per axis the runs are measured at the one across the lenses and the rows
// placed on paper at the one along them.
TEST(MeasureStrips, AResolutionPerAxis) {
  const ChartParameters p{100000, 50000, 0, 750000, 9, 1000};
  for (const Resolution r : {Resolution{2880, 1440}, Resolution{1440, 2880}}) {
    const std::string name = std::to_string(r.across) + "x" + std::to_string(r.along);
    const ChartLayout layout = LayOutChart(p, r);
    Raster page;
    DrawTestChart(layout, page);
    const ChartMeasure m = MeasureStrips(RowsOf(page), layout);
    ASSERT_EQ(m.strips.size(), 9u) << name;
    for (const StripMeasure& s : m.strips) {
      ASSERT_TRUE(s.measured_lpi) << name << ", strip " << s.index;
      EXPECT_NEAR(*s.measured_lpi, double(s.lpi) / 10000, 0.01) << name << ", strip " << s.index;
      EXPECT_NEAR(s.top_mm, s.index * layout.geometry.StripPitch / double(r.along) * 25.4, 1e-9) << name;
    }
  }
}

TEST(MeasureStrips, PlacesAndLabelsOfTheDefaultChart) {
  const ChartParameters p{210000, 290000, 600, 750000, 58, 1000};
  const ChartMeasure m = MeasureStrips(RowsOf(Drawn(p)), LayOutChart(p));
  struct Case {
    std::int32_t index;
    const char* label;
    std::int64_t lpi, first, last;
    double top_mm;
  } cases[] = {{0, "72.1", 721000, 0, 115, 0}, {29, "75", 750000, 3422, 3537, 29 * 118 / 600.0 * 25.4},
               {57, "77.8", 778000, 6726, 6841, 57 * 118 / 600.0 * 25.4}};
  for (const Case& c : cases) {
    const StripMeasure& s = m.strips[c.index];
    EXPECT_EQ(s.index, c.index);
    EXPECT_EQ(s.label, c.label);
    EXPECT_EQ(s.lpi, c.lpi);
    ASSERT_TRUE(s.rows);
    EXPECT_EQ(s.rows->first, c.first);
    EXPECT_EQ(s.rows->last, c.last);
    EXPECT_NEAR(s.top_mm, c.top_mm, 1e-9);
  }
}

// A page drawn by hand: every grating a line every 10.5 pixels (60 LPI at 630 DPI), each line's
// centre exactly 1 pixel after its start, then the rules, stamps and text over it as the chart
// has them. The fit gives 60 to rounding only if every run that those cut or join is left out.
TEST(MeasureStrips, RunsUnderRulesTextAndStampsAreLeftOut) {
  const ChartParameters p{100000, 20000, 630, 600000, 4, 0};
  const ChartGeometry g = ComputeChartGeometry(p);
  Raster page(g.PageWidth, g.PageHeight);
  page.Fill();
  page.brush = Colour::Black;
  for (std::int32_t i : {0, 1, 3}) {  // strip 2 is left blank
    const std::int64_t top = i * g.StripPitch;
    for (std::int64_t n = 0; 21 * n / 2 < g.StripWidth - 3; ++n) {
      const std::int64_t x = g.LeftMargin + 21 * n / 2;
      page.FillRect({x, top, x + (n % 2 == 0 ? 2 : 3), top + g.StripPitch - 2});
    }
  }
  for (std::int64_t x = g.LeftMargin + p.Dpi; x <= g.LeftMargin + g.StripWidth; x += p.Dpi)
    page.FillRect({x, 0, x + g.RuleWidth, g.PageHeight - 1});
  page.Draw(g.PageWidth - 150, g.PageHeight - 150, CornerStamp());
  page.brush = Colour::White;
  const Font font{static_cast<int>(g.LabelSize), 96};
  TextOut(page, font, g.PageWidth / 2 - 392, 32, kMakerLine);
  TextOut(page, font, g.LeftMargin + 800, g.PageHeight - 10 - g.StripPitch, kInstructionLine);

  const ChartMeasure m = MeasureStrips(RowsOf(page), LayOutChart(p));
  ASSERT_EQ(m.strips.size(), 4u);
  for (std::int32_t i : {0, 1, 3}) {
    ASSERT_TRUE(m.strips[i].measured_lpi) << i;
    EXPECT_NEAR(*m.strips[i].measured_lpi, 60.0, 1e-9) << i;
  }
  EXPECT_LT(m.strips[0].runs, m.strips[1].runs - 50) << "the maker line crosses strip 0";
  EXPECT_LT(m.strips[3].runs, m.strips[1].runs - 50) << "the instruction line crosses strip 3";
  EXPECT_EQ(m.strips[2].runs, 0);
  EXPECT_FALSE(m.strips[2].measured_lpi) << "a blank strip has nothing to measure";
  ASSERT_TRUE(m.largest_difference);
  EXPECT_LT(*m.largest_difference, 1e-9);
}

// Runs beside what is painted over a grating, or touching a strip end, are cut or joined on a
// real page, so they are left out; one white column further they count. Only the run is drawn on
// the page: what covers it is read from the layout, not from the pixels.
TEST(MeasureStrips, RunsBesideWhatCoversThemOrAtTheStripEnds) {
  const ChartParameters p{100000, 60000, 200, 750000, 12, 1000};
  const ChartLayout layout = LayOutChart(p);
  const StripLayout& strip = layout.strips[5];  // clear of the stamps and the text lines
  const Rect rule = layout.rules[0], grating = strip.grating;
  ASSERT_TRUE(strip.rows);
  struct Case {
    const char* what;
    std::int64_t x1, x2;
    bool counted;
  } cases[] = {
      {"ends beside a rule", rule.x1 - 4, rule.x1, false},
      {"ends a column before a rule's neighbour", rule.x1 - 5, rule.x1 - 1, true},
      {"starts beside a rule", rule.x2, rule.x2 + 4, false},
      {"starts a column after a rule's neighbour", rule.x2 + 1, rule.x2 + 5, true},
      {"starts at the strip's left edge", grating.x1, grating.x1 + 4, false},
      {"starts a column inside the left edge", grating.x1 + 1, grating.x1 + 5, true},
      {"ends at the strip's right edge", grating.x2 - 4, grating.x2, false},
      {"ends a column inside the right edge", grating.x2 - 5, grating.x2 - 1, true},
  };
  for (const Case& c : cases) {
    Raster page(layout.geometry.PageWidth, layout.geometry.PageHeight);
    page.Fill();
    page.brush = Colour::Black;
    page.FillRect({c.x1, strip.rows->first, c.x2, strip.rows->last + 1});
    EXPECT_EQ(MeasureStrips(RowsOf(page), layout).strips[5].runs, c.counted ? 1 : 0) << c.what;
  }
}

// 2.9 cm at 300 DPI holds 343 rows: strip 5 is cut at the bottom, strips 6 on lie below the page.
TEST(MeasureStrips, StripsCutOrBelowThePage) {
  const ChartParameters p{210000, 29000, 300, 750000, 10, 1000};
  const ChartMeasure m = MeasureStrips(RowsOf(Drawn(p)), LayOutChart(p));
  ASSERT_EQ(m.strips.size(), 10u);
  ASSERT_TRUE(m.strips[5].rows);
  EXPECT_EQ(m.strips[5].rows->first, 295);
  EXPECT_EQ(m.strips[5].rows->last, 342);
  EXPECT_TRUE(m.strips[5].measured_lpi);
  for (std::int32_t i = 6; i < 10; ++i) {
    const StripMeasure& s = m.strips[i];
    EXPECT_FALSE(s.rows) << i;
    EXPECT_FALSE(s.measured_lpi) << i;
    EXPECT_EQ(s.runs, 0) << i;
    EXPECT_EQ(s.label, LpiText(StripLpi(p, i))) << i;
    EXPECT_NEAR(s.top_mm, i * 59 / 300.0 * 25.4, 1e-9) << i;
  }
}

TEST(MeasureStrips, StripCountsAndPagesItDoesNotList) {
  ChartParameters p{210000, 29000, 300, 750000, 0, 1000};
  const Raster page = Drawn(p);
  struct Case {
    std::int32_t strips;
    std::size_t listed;
  } cases[] = {{0, 0}, {-5, 0}, {2147483647, std::size_t(kMaxListedStrips)}};
  for (const Case& c : cases) {
    p.StripCount = c.strips;
    const ChartMeasure m = MeasureStrips(RowsOf(page), LayOutChart(p));
    EXPECT_EQ(m.strips.size(), c.listed) << c.strips;
  }
  p.StripCount = 0;
  EXPECT_FALSE(MeasureStrips(RowsOf(page), LayOutChart(p)).largest_difference);
  EXPECT_EQ(MessageOf([&] { MeasureStrips(RowsOf(Raster(10, 10)), LayOutChart(p)); }),
            "The page to measure is not the chart of these entries");
  p.Dpi = 0;
  EXPECT_EQ(MessageOf([&] { MeasureStrips(RowsOf(Raster()), LayOutChart(p)); }),
            "A chart at a DPI of 0 or less has no strips to measure");
}

}  // namespace
}  // namespace chart
