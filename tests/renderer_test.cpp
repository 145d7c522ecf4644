/*
 * Tests the chart drawing. ComputeChartGeometry is checked number by number at 1200 and 300 DPI,
 * and the master stripe is checked on its own. The default chart is drawn once and its markers,
 * rules, gratings, reference band, corner stamps and text cells are read back pixel by pixel.
 * Further tests check that drawing is repeatable, that halves round to even at 300 DPI, and that
 * zero strips still draw. They also cover the message each bad input gives, whether the page
 * passed in survives a failure, and that extreme entries still return.
 */
#include "drawing/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drawing/corner_stamp.h"
#include "drawing/text.h"
#include "message_of.h"
#include "parameters/errors.h"

namespace chart {
namespace {

// Fields in the order PaperWidth, PaperHeight, Dpi, CentreLpi, StripCount, LpiStep. Widths and
// LPIs are in ten-thousandths, so this is 21 × 29 cm at 1200 DPI: 21 / 2.54 × 1200 = 9921.3, which
// becomes the page width of 9921. The centre is 75 LPI, with 58 strips 0.1 LPI apart.
const ChartParameters kDefault{210000, 290000, 1200, 750000, 58, 1000};

ChartParameters AtDpi(std::int32_t dpi) {
  ChartParameters p = kDefault;
  p.Dpi = dpi;
  return p;
}

void Draw(Raster& page, const ChartParameters& p) {
  DrawTestChart(p.Dpi, p.StripCount, page, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep);
}

bool IsBlack(const Raster& r, std::int64_t x, std::int64_t y) { return r.Pixel(x, y) == Colour::Black; }

// Every pixel of the rectangle has the colour.
bool AllOf(const Raster& r, const Rect& rect, Colour c) {
  // The rectangle is half-open: x1 and y1 are inside it, x2 and y2 are not, so {490, 115, 600,
  // 121} covers rows 115 to 120.
  for (std::int64_t y = rect.y1; y < rect.y2; ++y)
    for (std::int64_t x = rect.x1; x < rect.x2; ++x)
      if (r.Pixel(x, y) != c) return false;
  return true;
}

// The second block checks SourceSpan against the default chart's geometry. The spans grow with the
// LPI: 721000 gives 104805, and 778000 gives 113090.
TEST(ChartGeometry, MatchesTheLayoutAtTwoResolutions) {
  struct Case {
    std::int32_t dpi;
    ChartGeometry g;
  } cases[] = {
      {1200, {29, 120, 32, 192, 236, 9921, 13701, 600, 9085, 58, 20, 1800}},
      {300, {29, 30, 32, 192, 59, 2480, 3425, 150, 2271, 14, 5, 1800}},
  };
  for (const Case& c : cases) {
    const ChartGeometry g = ComputeChartGeometry(AtDpi(c.dpi));
    EXPECT_EQ(g.CentreIndex, c.g.CentreIndex);
    EXPECT_EQ(g.LabelSize, c.g.LabelSize);
    EXPECT_EQ(g.RunLength, c.g.RunLength);
    EXPECT_EQ(g.CycleLength, c.g.CycleLength);
    EXPECT_EQ(g.StripPitch, c.g.StripPitch);
    EXPECT_EQ(g.PageWidth, c.g.PageWidth);
    EXPECT_EQ(g.PageHeight, c.g.PageHeight);
    EXPECT_EQ(g.LeftMargin, c.g.LeftMargin);
    EXPECT_EQ(g.StripWidth, c.g.StripWidth);
    EXPECT_EQ(g.LabelOffset, c.g.LabelOffset);
    EXPECT_EQ(g.RuleWidth, c.g.RuleWidth);
    EXPECT_EQ(g.BandSpan, c.g.BandSpan);
  }
  const ChartGeometry g = ComputeChartGeometry(kDefault);
  EXPECT_EQ(SourceSpan(g, 1200, 721000), 104805);
  EXPECT_EQ(SourceSpan(g, 1200, 750000), 109020);
  EXPECT_EQ(SourceSpan(g, 1200, 778000), 113090);
}

// A cycle is 192 columns, with 32 black and 160 white. There are 1562 × 192 = 299904 columns of
// whole cycles, so the last run starts at 1561 × 192 = 299712 and the final 96 columns stay white.
TEST(ChartGeometry, MasterStripeHoldsOnlyWholeCycles) {
  const Raster master = MakeMasterStripe(ComputeChartGeometry(kDefault));
  ASSERT_EQ(master.Width(), 300000);
  int runs = 0;
  std::int64_t last_start = -1, last_end = -1;
  for (std::int64_t x = 0; x < 300000; ++x) {
    const bool black = IsBlack(master, x, 0);
    if (!black) continue;
    if (x == 0 || !IsBlack(master, x - 1, 0)) ++runs, last_start = x;
    last_end = x;
    EXPECT_LT(x % 192, 32) << x;
  }
  EXPECT_EQ(runs, 1562);
  EXPECT_EQ(last_start, 299712);
  EXPECT_EQ(last_end, 299743);
}

// The default chart, drawn once for all the checks below.
class DefaultChart : public ::testing::Test {
protected:
  // Drawing the 9921 × 13701 page is costly, so it is drawn once for the suite. Each test only
  // reads it through page().
  static void SetUpTestSuite() {
    page_ = new Raster;
    Draw(*page_, kDefault);
  }
  static void TearDownTestSuite() { delete page_; }
  static Raster* page_;
  const Raster& page() { return *page_; }
  const ChartGeometry g = ComputeChartGeometry(kDefault);
};
Raster* DefaultChart::page_ = nullptr;

TEST_F(DefaultChart, PageSize) {
  EXPECT_EQ(page().Width(), 9921);
  EXPECT_EQ(page().Height(), 13701);
}

TEST_F(DefaultChart, MarkersOfTheFirstTwoStrips) {
  // Strip 0: its label moved clear of the top-left stamp ends at 490, where its long marker
  // (490, 115, 600, 121) now starts, holding the short one; strip 1 (mid 354): short only.
  EXPECT_TRUE(AllOf(page(), {490, 115, 600, 121}, Colour::Black));
  // The rows just above and below the long marker are white, which shows its height is exactly six
  // rows.
  EXPECT_TRUE(AllOf(page(), {490, 114, 600, 115}, Colour::White));
  EXPECT_TRUE(AllOf(page(), {490, 121, 600, 122}, Colour::White));
  EXPECT_TRUE(AllOf(page(), {540, 352, 600, 356}, Colour::Black));
  EXPECT_TRUE(AllOf(page(), {450, 349, 540, 359}, Colour::White));
  EXPECT_TRUE(AllOf(page(), {540, 351, 600, 352}, Colour::White));
  EXPECT_TRUE(AllOf(page(), {540, 356, 600, 357}, Colour::White));
}

TEST_F(DefaultChart, InchRulesStopAboveTheBottomRow) {
  // The rules are 20 pixels wide and placed every 1200 pixels (one inch at 1200 DPI), starting at
  // x = 1800. The last one is at 9000, because the next would fall at 10200, past the strips'
  // right end at 600 + 9085 = 9685.
  const std::int64_t xs[] = {1800, 3000, 4200, 5400, 6600, 7800, 9000};
  for (std::int64_t x : xs) {
    EXPECT_TRUE(AllOf(page(), {x, 470, x + 20, 472}, Colour::Black)) << x;  // in the gap under strip 1
    EXPECT_TRUE(AllOf(page(), {x - 1, 470, x, 472}, Colour::White)) << x;
    EXPECT_TRUE(AllOf(page(), {x + 20, 470, x + 21, 472}, Colour::White)) << x;
    // Row 13699 is the rule's last black row, and row 13700, the page's bottom row, is white.
    EXPECT_TRUE(AllOf(page(), {x, 13699, x + 20, 13700}, Colour::Black)) << x;
    EXPECT_TRUE(AllOf(page(), {x, 13700, x + 20, 13701}, Colour::White)) << x;
  }
  // Between the last rule and the strips' end, the gap rows hold no stray rule.
  EXPECT_TRUE(AllOf(page(), {9020, 470, 9685, 472}, Colour::White));
}

TEST_F(DefaultChart, TwoWhiteRowsUnderEveryGrating) {
  // The strip pitch is 236 rows. Rows 234 and 235 of each strip are white between x = 600 and the
  // first rule, while row 233 still holds part of the grating.
  for (std::int64_t i = 0; i < 57; ++i) {
    const std::int64_t top = i * 236;
    EXPECT_TRUE(AllOf(page(), {600, top + 234, 1800, top + 236}, Colour::White)) << i;
    EXPECT_FALSE(AllOf(page(), {600, top + 233, 1800, top + 234}, Colour::White)) << i;
  }
}

// The stretch rule computed from the pattern's arithmetic, independent of the raster code.
bool GratingBlack(std::int64_t j, std::int64_t span, std::int64_t width) {
  // Output pixel j covers pattern columns [j·span/width, (j+1)·span/width). For the centre strip,
  // 109020 / 9085 ≈ 12 columns per pixel, so pixel 0 covers columns 0 to 11 and is black.
  const std::int64_t from = j * span / width, to = (j + 1) * span / width;
  for (std::int64_t c = from; c < to; ++c)
    if (c % 192 < 32 && c < 1562 * 192) return true;
  return false;
}

TEST_F(DefaultChart, GratingsFollowTheStretchAndThePitch) {
  struct Case {
    std::int64_t strip, lpi, span;
  } cases[] = {{0, 721000, 104805}, {29, 750000, 109020}, {57, 778000, 113090}};
  for (const Case& c : cases) {
    const std::int64_t y = c.strip * 236 + 1;  // above the text lines' cells
    std::vector<std::int64_t> starts;
    for (std::int64_t x = 600; x < 9685; ++x) {
      // Pixels under an inch rule are skipped, since the rule paints over the grating there.
      const bool rule = (x - 1800) % 1200 < 20 && x >= 1800;
      if (rule) continue;
      ASSERT_EQ(IsBlack(page(), x, y), GratingBlack(x - 600, c.span, 9085)) << c.strip << " x " << x;
      if (IsBlack(page(), x, y) && !IsBlack(page(), x - 1, y) && x > 600 && x < 1800) starts.push_back(x);
    }
    // Line starts are collected only between x = 600 and the first rule. For 75 LPI the expected
    // period is 1200 / 75 = 16 pixels, which matches 192 columns ÷ 12 columns per pixel.
    const double period = double(starts.back() - starts.front()) / double(starts.size() - 1);
    EXPECT_NEAR(period, 1200.0 / (c.lpi / 10000.0), 0.05) << c.strip;
    EXPECT_TRUE(IsBlack(page(), 600, y)) << "every grating starts with a line";
  }
}

TEST_F(DefaultChart, ReferenceBandAndCornerStamps) {
  // The band is 150 pixels starting at x = 9771 and uses a span of 1800 over 150 pixels: 12
  // columns per pixel, the same 16-pixel period as the centre strip. It is checked at three
  // heights, with the column just to its left white.
  for (std::int64_t j = 0; j < 150; ++j)
    for (std::int64_t y : {150, 5000, 13400})
      ASSERT_EQ(IsBlack(page(), 9771 + j, y), GratingBlack(j, 1800, 150)) << j << " " << y;
  EXPECT_FALSE(IsBlack(page(), 9770, 5000));
  const Raster& stamp = CornerStamp();
  // The corners are at 9921 − 150 = 9771 and 13701 − 150 = 13551, so each 150 × 150 stamp touches
  // the page's edges.
  const std::pair<std::int64_t, std::int64_t> corners[] = {{0, 0}, {0, 13551}, {9771, 13551}, {9771, 0}};
  for (auto [cx, cy] : corners)
    for (std::int64_t y = 0; y < 150; ++y)
      for (std::int64_t x = 0; x < 150; ++x)
        ASSERT_EQ(page().Pixel(cx + x, cy + y), stamp.Pixel(x, y)) << cx << "," << cy << " at " << x << "," << y;
}

TEST_F(DefaultChart, TextCellsAreWhiteWithBlackGlyphs) {
  const Font font{120, 96};
  struct Cell {
    std::int64_t x, y;
    std::string text;
  } cells[] = {{120, 472 + 58, "72.3"}, {4568, 32, std::string(kMakerLine)},
               {1400, 13455, std::string(kInstructionLine)}};
  // The first cell is strip 2's label: 75 − 27 × 0.1 = 72.3, placed at 2 × 236 + 58. A cell that
  // is neither all white nor all black shows glyphs drawn on a cleared background.
  for (const Cell& c : cells) {
    const Rect cell{c.x, c.y, c.x + TextWidth(font, c.text), c.y + TextHeight(font)};
    ASSERT_GT(cell.x2, cell.x1);
    EXPECT_FALSE(AllOf(page(), cell, Colour::White)) << c.text;
    EXPECT_FALSE(AllOf(page(), cell, Colour::Black)) << c.text;
  }
}

TEST(DrawTestChart, EqualInputsGiveEqualPages) {
  Raster a, b;
  Draw(a, AtDpi(300));
  // Page b is pre-sized and filled black, so matching page a shows that Draw sets every pixel
  // rather than only the black ones.
  b.SetSize(a.Width(), a.Height());
  b.brush = Colour::Black;
  b.Fill();
  Draw(b, AtDpi(300));
  for (std::int64_t y = 0; y < a.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(a.Row(y), b.Row(y), a.RowBytes())) << y;
  Draw(b, AtDpi(300));  // the same page object again, over its own chart
  for (std::int64_t y = 0; y < a.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(a.Row(y), b.Row(y), a.RowBytes())) << y;
}

TEST(DrawTestChart, At300DpiTheHalvesGoToEven) {
  Raster page;
  Draw(page, AtDpi(300));
  // Strip 4: mid 236 + 30; long marker from Round(112.5) = 112. Strip 3: short marker from 135.
  EXPECT_TRUE(AllOf(page, {112, 263, 150, 269}, Colour::Black));
  EXPECT_FALSE(IsBlack(page, 111, 266));
  EXPECT_TRUE(AllOf(page, {135, 177 + 28, 150, 177 + 32}, Colour::Black));
  EXPECT_FALSE(IsBlack(page, 134, 177 + 30));
  EXPECT_FALSE(IsBlack(page, 135, 177 + 32));
  // At 300 DPI, column 2442 is black and 2441 is white, so the band starts at x = 2442.
  EXPECT_TRUE(IsBlack(page, 2442, 1000));
  EXPECT_FALSE(IsBlack(page, 2441, 1000));
}

TEST(DrawTestChart, NoStripsStillDrawsBandStampsRulesAndText) {
  ChartParameters p = AtDpi(300);
  // With zero strips there are no gratings or markers, but the rest of the page is still laid out.
  p.StripCount = 0;
  Raster page;
  Draw(page, p);
  EXPECT_TRUE(AllOf(page, {150, 150, 450, 3000}, Colour::White));  // no gratings, no markers
  // The first rule is 1800 / 4 = 450 at 300 DPI and 20 / 4 = 5 pixels wide. It runs to row 3423,
  // just above the 3425-row page's bottom row.
  EXPECT_TRUE(AllOf(page, {450, 150, 455, 3424}, Colour::Black));   // first rule, solid
  EXPECT_TRUE(IsBlack(page, 2442, 1000));                           // band
}

TEST(DrawTestChart, FailuresAndWhatThePageKeeps) {
  struct Case {
    ChartParameters p;
    std::string message;
    bool page_untouched;
  } cases[] = {
      {{0, 290000, 1200, 750000, 58, 1000}, "Floating point division by zero", true},
      {{210000, 290000, 1200, 0, 58, 1000}, "Floating point division by zero", true},
      {{210000, 290000, 0, 750000, 58, 1000}, "Invalid floating point operation", false},
      {{210000, 290000, 1200, 5000000000, 58, 1000},
       "The paper width and centre LPI leave no line pattern: both must be positive and width (cm) x LPI below 100000", true},
      {{-210000, 290000, 1200, 750000, 58, 1000},
       "The paper width and centre LPI leave no line pattern: both must be positive and width (cm) x LPI below 100000", true},
      {{1, 290000, 1200, 1000, 58, 1000}, "The paper width and centre LPI make a line pattern too coarse to draw", true},
      // Text the font engine cannot draw is refused before the page is sized.
      {{210000, 290000, 1200000, 750000, 58, 1000},
       "Text 160000 pixels high is larger than the font engine can draw (16384 at most): the largest DPI that "
       "works is 122885", true},
      {{210000, 290000, 122886, 750000, 58, 1000},
       "Text 16385 pixels high is larger than the font engine can draw (16384 at most): the largest DPI that "
       "works is 122885", true},
      {{10000000, 1000000000, 1200, 750000, 58, 1000}, "Out of system resources", true},
      {{210000, 290000, 300, 750000, 58, 9000000000000000000}, "Invalid floating point operation", false},
  };
  for (const Case& c : cases) {
    // A 3 × 2 page with one black pixel shows which failures leave the caller's page as it was.
    Raster page(3, 2);
    page.Fill();
    page.SetPixel(1, 1, Colour::Black);
    EXPECT_EQ(MessageOf([&] { Draw(page, c.p); }), c.message);
    // These refusals come before the page is resized, as with DPI 122886, just past the font
    // engine's limit.
    if (c.page_untouched) {
      EXPECT_EQ(page.Width(), 3);
      EXPECT_TRUE(IsBlack(page, 1, 1));
    } else {  // stopped while drawing: no half chart is left to be saved
      EXPECT_EQ(page.Width(), 0);
      EXPECT_EQ(page.Height(), 0);
    }
  }
  // Zero DPI with zero strips reports no error, yet the page is still left with width 0.
  Raster page;
  ChartParameters no_strips{210000, 290000, 0, 750000, 0, 1000};
  EXPECT_EQ(MessageOf([&] { Draw(page, no_strips); }), "no error");
  EXPECT_EQ(page.Width(), 0);
}

// Entries far from any real chart must still end promptly and stay inside the page.
TEST(DrawTestChart, UnusualEntriesEndPromptly) {
  // Each entry must return "no error" without running for long. This covers two billion strips,
  // negative DPI or LPI steps, and strips or stamps lying past the page's edges.
  const ChartParameters cases[] = {
      {210000, 290000, -300, 750000, 58, 1000},        // negative DPI
      {210000, 290000, 2, 750000, 2000000000, 1000},   // no pitch, two billion strips
      {210000, 290000, 40, 750000, 2000000000, 1000},  // two billion strips below the page
      {210000, 290000, 360, 750000, 58, 1000},         // last grating cut off at the bottom
      {40000, 30000, 300, 750000, 6, 1000},            // rule right of the strips' end
      {15000, 15000, 300, 750000, 4, 1000},            // stamps overlap, strips of negative width
      {210000, 290000, 300, 100000, 58, 200000},       // spans past the pattern's end
      {210000, 290000, 300, 750000, 58, -1000000},     // negative strip LPIs
  };
  for (const ChartParameters& p : cases) {
    Raster page;
    EXPECT_EQ(MessageOf([&] { Draw(page, p); }), "no error") << p.Dpi << " " << p.StripCount;
  }
}

}  // namespace
}  // namespace chart
