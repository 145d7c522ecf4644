#include "pictures/lens_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "rows_of.h"
#include "pictures/preview.h"
#include "drawing/renderer.h"
#include "message_of.h"
#include "parameters/chart_parameters.h"
#include "core/errors.h"
#include "parameters/number_text.h"

namespace chart {
namespace {

// The picture pixels of one view that see only strip i's grating: blocks inside its rows, a lens
// clear of its ends and of every inch rule. Labels, markers and the band lie outside the strips.
struct StripArea {
  std::int64_t row_from = 0, row_to = 0;
  std::vector<std::int64_t> columns;
};

StripArea AreaOf(const ChartParameters& p, const ChartGeometry& g, const LensViewSize& size, double pitch,
                 std::int32_t i) {
  StripArea area;
  const double rows_per_pixel = double(g.PageHeight) / double(size.height);
  const double columns_per_pixel = double(g.PageWidth) / double(size.view_width);
  const double top = double(i * g.StripPitch), bottom = top + double(g.StripPitch - 2);
  area.row_from = std::int64_t(std::ceil(top / rows_per_pixel));
  area.row_to = std::int64_t(std::floor(bottom / rows_per_pixel));
  for (std::int64_t c = 0; c < size.view_width; ++c) {
    const double x1 = double(c) * columns_per_pixel - pitch, x2 = double(c + 1) * columns_per_pixel + pitch;
    bool clear = x1 >= double(g.LeftMargin) && x2 <= double(g.LeftMargin + g.StripWidth);
    for (std::int64_t rule = g.LeftMargin + p.Dpi; rule <= g.LeftMargin + g.StripWidth; rule += p.Dpi)
      clear = clear && (x2 <= double(rule) || x1 >= double(rule + g.RuleWidth));
    if (clear) area.columns.push_back(c);
  }
  return area;
}

// What one view shows of a strip: its darkest and lightest pixel, and the range of its profile
// across the strip, each column's mean over the strip's rows averaged over a quarter inch. The
// profile smooths the fine texture of lines printed alternately a pixel wider, which a lens on
// the edge of a line sees, and keeps bands, which span an inch or more.
struct StripView {
  int darkest = 255, lightest = 0;
  double profile_min = 255, profile_max = 0;
};

StripView ViewOf(const GreyImage& image, const LensViewSize& size, const StripArea& area, int view) {
  StripView v;
  std::vector<double> means;
  for (std::int64_t c : area.columns) {
    double sum = 0;
    for (std::int64_t r = area.row_from; r < area.row_to; ++r) {
      const int grey = image.pixels[r * image.width + view * (size.view_width + kLensViewGap) + c];
      v.darkest = std::min(v.darkest, grey);
      v.lightest = std::max(v.lightest, grey);
      sum += grey;
    }
    means.push_back(sum / double(area.row_to - area.row_from));
  }
  const std::size_t window = kPreviewPixelsPerInch / 4;
  for (std::size_t k = 0; k + window <= means.size(); ++k) {
    double sum = 0;
    for (std::size_t j = k; j < k + window; ++j) sum += means[j];
    v.profile_min = std::min(v.profile_min, sum / double(window));
    v.profile_max = std::max(v.profile_max, sum / double(window));
  }
  return v;
}

// What a strip shows over every angle: wholly black from some, wholly white from some, dark and
// light bands from some.
struct Sweep {
  bool black = false, white = false, banded = false;
};

Sweep SweepOf(const GreyImage& image, const LensViewSize& size, const StripArea& area) {
  Sweep s;
  for (int a = 0; a < kLensViewAngles; ++a) {
    const StripView v = ViewOf(image, size, area, a);
    s.black = s.black || v.lightest == 0;
    s.white = s.white || v.darkest == 255;
    s.banded = s.banded || (v.profile_min < 32 && v.profile_max > 223);
  }
  return s;
}

// The strip whose LPI is the lens's is wholly black from one angle and wholly white from another;
// every strip two or more steps away shows dark and light bands from some angle and is never of
// one colour. (From an angle whose phase falls on a line's edge the closest strip can show a
// pattern too: its lines are printed a pixel wider here and there, and a lens on the edge sees it.)
TEST(LensView, TheClosestStripTurnsWhollyBlackOrWhiteAndTheOthersBand) {
  struct Case {
    std::int32_t dpi;
    std::int64_t step;
    double view_lpi;
    std::int32_t closest;
  } cases[] = {{600, 1000, 75, 29},   {600, 1000, 73.3, 12},  {600, 1000, 76.4, 43},
               {600, 500, 75.1, 31},  {1200, 500, 74.35, 16}, {300, 1000, 74.6, 25}};
  for (const Case& c : cases) {
    const ChartParameters p{210000, 290000, c.dpi, 750000, 58, c.step};
    const ChartGeometry g = ComputeChartGeometry(p);
    Raster page;
    DrawTestChart(p.Dpi, p.StripCount, page, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep);
    const GreyImage image = MakeLensView(RowsOf(page), {p.Dpi, p.Dpi}, c.view_lpi);
    const LensViewSize size = LensViewSizeFor(page.Width(), page.Height(), {p.Dpi, p.Dpi});
    ASSERT_EQ(StripLpi(p, c.closest), std::llround(c.view_lpi * 10000));
    for (std::int32_t i = c.closest - 6; i <= c.closest + 6; ++i) {
      if (i == c.closest - 1 || i == c.closest + 1) continue;
      const StripArea area = AreaOf(p, g, size, p.Dpi / c.view_lpi, i);
      ASSERT_GT(area.row_to, area.row_from);
      ASSERT_GT(area.columns.size(), 100u);
      const auto [black, white, banded] = SweepOf(image, size, area);
      const std::string where = std::to_string(c.dpi) + " DPI, lens " + std::to_string(c.view_lpi) +
                                ", strip " + std::to_string(i);
      if (i == c.closest) {
        EXPECT_TRUE(black && white) << where;
      } else {
        EXPECT_TRUE(banded && !black && !white) << where;
      }
    }
  }
}

// At a resolution per axis the lenses lie across at the horizontal one, and the views are 40
// pixels per inch of paper each way: the matching strip still turns wholly black or white.
TEST(LensView, AResolutionPerAxis) {
  const ChartParameters p{210000, 100000, 1200, 750000, 20, 1000};
  const Resolution r{1200, 600};
  const ChartLayout layout = LayOutChart(p, r);
  Raster page;
  DrawTestChart(layout, page);
  const LensViewSize size = LensViewSizeFor(page.Width(), page.Height(), r);
  EXPECT_EQ(size.view_width, 330);
  EXPECT_EQ(size.height, 157);  // 10 cm
  const GreyImage image = MakeLensView(RowsOf(page), r, 75);
  for (std::int32_t i : {10, 13}) {
    const StripArea area = AreaOf(p, layout.geometry, size, 1200 / 75.0, i);
    ASSERT_GT(area.row_to, area.row_from);
    const auto [black, white, banded] = SweepOf(image, size, area);
    if (i == 10) {
      EXPECT_TRUE(black && white) << "strip " << i;
    } else {
      EXPECT_TRUE(banded && !black && !white) << "strip " << i;
    }
  }
  EXPECT_EQ(LayOutLensView(layout, 75).view_size.height, 157);
}

// Small pages whose every picture pixel is known: 4-pixel lenses seen from 4 angles, so view a
// shows the page pixel at 4k + a across lens k. The last lens is cut by the page's edge, and what
// it shows from beyond the edge is paper white. At 80 DPI a picture pixel is 2 x 2 page pixels.
TEST(LensView, EachLensShowsThePixelUnderItsPhase) {
  struct Case {
    std::int32_t dpi;
    std::int64_t width, height;
    double lpi;
    std::vector<std::vector<std::string>> views;  // rows of each view: '#' black, '.' white, '+' half
  } cases[] = {
      {40, 18, 2, 10,
       {{"..................", ".................."},
        {"....####..........", "................##"},
        {"..................", ".................."},
        {"..................", ".................."}}},
      {80, 16, 4, 20,
       {{"........", "........"}, {"..++....", "........"}, {"........", "........"}, {"........", "......++"}}},
  };
  for (const Case& c : cases) {
    Raster page(c.width, c.height);
    page.Fill();
    page.SetPixel(5, 0, Colour::Black);
    page.SetPixel(c.width - 1, c.height - 1, Colour::Black);
    const GreyImage image = MakeLensView(RowsOf(page), {c.dpi, c.dpi}, c.lpi, 4);
    const LensViewSize size = LensViewSizeFor(c.width, c.height, {c.dpi, c.dpi}, 4);
    const std::int64_t view_width = std::int64_t(c.views[0][0].size());
    ASSERT_EQ(size.view_width, view_width);
    ASSERT_EQ(image.width, 4 * view_width + 3 * kLensViewGap);
    ASSERT_EQ(image.height, std::int64_t(c.views[0].size()));
    ASSERT_EQ(image.pixels.size(), std::size_t(image.width * image.height));
    for (std::int64_t y = 0; y < image.height; ++y) {
      std::string row, expected;
      for (std::int64_t x = 0; x < image.width; ++x) {
        const int v = image.pixels[y * image.width + x];
        const bool gap = x % (view_width + kLensViewGap) >= view_width;
        row += gap ? (v == kLensViewGapGrey ? ' ' : '?') : v == 0 ? '#' : v == 255 ? '.' : v == 128 ? '+' : '?';
      }
      for (int a = 0; a < 4; ++a) expected += c.views[a][y] + (a < 3 ? std::string(kLensViewGap, ' ') : "");
      EXPECT_EQ(row, expected) << c.dpi << " DPI, row " << y;
    }
  }
}

// At 640 DPI a picture pixel is a block of 16 x 16 page pixels, of which 8 rows are looked at:
// the centres of its eight pairs of rows, 1, 3, ..., 15. Each lens is one pixel wide, so a block
// shows the share of its looked-at rows that are black.
TEST(LensView, RowsAreSampledFromTheCentresOfTheBlock) {
  struct Case {
    std::vector<std::int64_t> black_rows;
    std::vector<int> greys;  // each picture row, top first
  } cases[] = {
      {{0, 2, 4, 6, 8, 10, 12, 14}, {255, 255}},  // between the rows looked at
      {{1, 3, 5, 7, 9, 11, 13, 15}, {0, 255}},
      {{15}, {223, 255}},                          // 7 of 8 rows white
      {{16}, {255, 255}},                          // the second block's first row, not looked at
      {{17, 31}, {255, 191}},
  };
  for (const Case& c : cases) {
    Raster page(16, 32);
    page.Fill();
    for (std::int64_t y : c.black_rows)
      for (std::int64_t x = 0; x < 16; ++x) page.SetPixel(x, y, Colour::Black);
    const GreyImage image = MakeLensView(RowsOf(page), {640, 640}, 640, 1);
    ASSERT_EQ(image.width, 1);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ((std::vector<int>{image.pixels[0], image.pixels[1]}), c.greys) << c.black_rows.front();
  }
}

TEST(LensView, RefusesWhatItCannotShow) {
  Raster page(100, 100);
  page.Fill();
  struct Case {
    std::int32_t dpi;
    double lpi;
    int views;
    std::string message;
  } cases[] = {
      {600, 0, 8, "The lens LPI must be a positive number, not 0"},
      {600, -75, 8, "The lens LPI must be a positive number, not -75"},
      {600, std::nan(""), 8, "The lens LPI must be a positive number"},
      {600, HUGE_VAL, 8, "The lens LPI must be a positive number"},
      {600, 700, 8, "Lenses of 700 LPI are narrower than a pixel at 600 DPI"},
      // A lens wider than the page would show a column whose index passes 64 bits.
      {600, 5.99, 8, "Lenses of 5.99 LPI are wider than the page (100 pixels at 600 DPI)"},
      {600, 1e-17, 8, "Lenses of 1E-17 LPI are wider than the page (100 pixels at 600 DPI)"},
      {600, 1e-301, 8, "Lenses of 1E-301 LPI are wider than the page (100 pixels at 600 DPI)"},
      {600, 4.9e-324, 8, "Lenses of 4.94065645841247E-324 LPI are wider than the page (100 pixels at 600 DPI)"},
      {0, 75, 8, "The lens view needs a DPI above 0, not 0"},
      {-600, 75, 8, "The lens view needs a DPI above 0, not -600"},
      {600, 75, 0, "The lens view shows 1 to 1024 viewing angles, not 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf([&] { MakeLensView(RowsOf(page), {c.dpi, c.dpi}, c.lpi, c.views); }), c.message) << c.lpi;
    EXPECT_EQ(MessageOf([&] { CheckLensView(100, 100, {c.dpi, c.dpi}, c.lpi, c.views); }), c.message) << c.lpi;
  }
  EXPECT_EQ(MessageOf([] { LensViewSizeFor(2000000000, 2000000000, {40, 40}); }),
            "The lens view of a 2000000000 x 2000000000 page at 40 DPI would be too large to make");
  EXPECT_EQ(MakeLensView(RowsOf(page), {600, 600}, 600).width, 8 * 6 + 7 * kLensViewGap) << "a lens of one pixel";
  EXPECT_EQ(MakeLensView(RowsOf(page), {600, 600}, 6).width, 8 * 6 + 7 * kLensViewGap) << "one lens as wide as the page";
  EXPECT_EQ(MakeLensView(RowsOf(Raster(10, 10)), {600, 600}, 1e-17).pixels.size(), 0u) << "no picture, no lens to refuse";
  EXPECT_EQ(MakeLensView(RowsOf(Raster()), {600, 600}, 75).pixels.size(), 0u) << "an empty page, an empty picture";
}

// ---------------------------------------------------------------------------------------------
// The annotated picture
// ---------------------------------------------------------------------------------------------

// An 8 x 6 cm chart at 300 DPI with strips 0.5 LPI apart, 71.5 at the top: 12 strips lie on the
// page, and a 13th, 77.5, is painted on its last row with its middle below the page.
ChartParameters SmallChart() { return {80000, 60000, 300, 750000, 14, 5000}; }

struct DrawnChart {
  ChartLayout layout;
  Raster page;
};

DrawnChart Draw(const ChartParameters& p, std::int64_t strip_height = kStripHeight) {
  DrawnChart chart{LayOutChart(p, 96, strip_height), Raster()};
  DrawTestChart(chart.layout, chart.page);
  return chart;
}

int PixelAt(const GreyImage& image, std::int64_t x, std::int64_t y) { return image.pixels[y * image.width + x]; }

bool HasInk(const GreyImage& image, const Rect& r) {
  for (std::int64_t y = r.y1; y < r.y2; ++y)
    for (std::int64_t x = r.x1; x < r.x2; ++x)
      if (PixelAt(image, x, y) == 0) return true;
  return false;
}

// The views' pixels are MakeLensView's, untouched: view a in panel a of the sheet, in frame a's
// one panel, each inside a grey frame; the panels in reading order with their numbers above.
TEST(LensViewPicture, ShowsEveryViewInAngleOrderWithItsNumber) {
  const DrawnChart chart = Draw(SmallChart());
  const GreyImage views = MakeLensView(RowsOf(chart.page), {300, 300}, 75);
  const LensViewSize size = LensViewSizeFor(chart.page.Width(), chart.page.Height(), {300, 300});
  for (const LensViewForm form : {LensViewForm::Sheet, LensViewForm::Frames}) {
    const LensViewLayout layout = LayOutLensView(chart.layout, 75, form);
    const std::vector<GreyImage> pictures = MakeLensViewPictures(RowsOf(chart.page), layout);
    const bool sheet = form == LensViewForm::Sheet;
    ASSERT_EQ(pictures.size(), sheet ? 1u : std::size_t(kLensViewAngles));
    ASSERT_EQ(layout.panels.size(), sheet ? std::size_t(kLensViewAngles) : 1u);
    std::uint64_t bytes = 0;
    for (const GreyImage& picture : pictures) {
      EXPECT_EQ(picture.width, layout.width);
      EXPECT_EQ(picture.height, layout.height);
      bytes += picture.pixels.size();
    }
    EXPECT_EQ(layout.Bytes(), bytes) << "the size checked before drawing is the size made";
    const std::vector<GreyImage> around_views = MakeLensViewPictures(views, layout);
    ASSERT_EQ(around_views.size(), pictures.size());
    for (std::size_t k = 0; k < pictures.size(); ++k)
      EXPECT_TRUE(around_views[k].pixels == pictures[k].pixels) << "picture " << k << " around the views made once";
    for (int a = 0; a < kLensViewAngles; ++a) {
      const GreyImage& picture = pictures[sheet ? 0 : a];
      const Rect& panel = layout.panels[sheet ? a : 0];
      ASSERT_EQ(panel.x2 - panel.x1, size.view_width);
      ASSERT_EQ(panel.y2 - panel.y1, size.height);
      std::int64_t differing = 0;
      for (std::int64_t y = 0; y < size.height; ++y)
        for (std::int64_t x = 0; x < size.view_width; ++x)
          differing += PixelAt(picture, panel.x1 + x, panel.y1 + y) !=
                       PixelAt(views, a * (size.view_width + kLensViewGap) + x, y);
      EXPECT_EQ(differing, 0) << "view " << a;
      for (std::int64_t x = panel.x1 - 1; x <= panel.x2; ++x)
        EXPECT_TRUE(PixelAt(picture, x, panel.y1 - 1) == kLensViewGapGrey &&
                    PixelAt(picture, x, panel.y2) == kLensViewGapGrey) << "view " << a << ", frame column " << x;
      const LensViewText& number = layout.numbers[a];
      EXPECT_EQ(number.text, "Angle " + std::to_string(a + 1) + " of 8");
      EXPECT_TRUE(number.cell.y2 < panel.y1 && number.cell.x1 < panel.x2 && number.cell.x2 > panel.x1)
          << "above view " << a;
      EXPECT_TRUE(HasInk(picture, number.cell)) << "view " << a;
      if (sheet && a > 0) {
        const Rect& before = layout.panels[a - 1];
        EXPECT_TRUE(panel.y1 > before.y1 || (panel.y1 == before.y1 && panel.x1 > before.x2)) << "view " << a;
      }
    }
    ASSERT_GE(layout.title.size(), 2u);
    EXPECT_EQ(layout.title[0].text, "Lens sheet of 75 LPI seen from 8 angles");
    for (const LensViewText& line : layout.title) EXPECT_TRUE(HasInk(pictures.back(), line.cell)) << line.text;
  }
}

// The nearest strip is marked in every view: its label white in a black box, an arrow on either
// side pointing at its middle row. Of two strips as near, the upper; a strip whose middle lies
// below the page is never marked, even where its grating shows on the last row.
TEST(LensViewPicture, MarksTheStripNearestTheLens) {
  struct Case {
    double view_lpi;
    std::string marked;
  } cases[] = {
      {75, "75"}, {75.2, "75"}, {75.3, "75.5"}, {75.25, "75"}, {60, "71.5"}, {77.5, "77"}, {90, "77"},
  };
  const DrawnChart chart = Draw(SmallChart());
  ASSERT_EQ(chart.layout.strips.back().label, "77.5");
  ASSERT_TRUE(chart.layout.strips.back().rows);
  const LensViewSize size = LensViewSizeFor(chart.page.Width(), chart.page.Height(), {300, 300});
  for (const Case& c : cases) {
    const LensViewLayout layout = LayOutLensView(chart.layout, c.view_lpi);
    ASSERT_TRUE(layout.marked && layout.marker) << c.view_lpi;
    const StripLayout& strip = chart.layout.strips[*layout.marked];
    EXPECT_EQ(strip.label, c.marked) << c.view_lpi;
    const LensViewLayout::Marker& m = *layout.marker;
    EXPECT_EQ(layout.labels[m.label].text, c.marked) << c.view_lpi;
    EXPECT_EQ(layout.title.back().text.find("the nearest, " + c.marked + " LPI, is marked") != std::string::npos,
              true) << layout.title.back().text;
    const std::int64_t row = strip.mid * size.height / chart.page.Height();
    EXPECT_EQ((m.left_arrow.y1 + m.left_arrow.y2) / 2, row) << c.view_lpi;
    EXPECT_EQ((m.right_arrow.y1 + m.right_arrow.y2) / 2, row) << c.view_lpi;
    const GreyImage picture = MakeLensViewPictures(RowsOf(chart.page), layout).front();
    for (const Rect& panel : layout.panels) {
      const std::int64_t y = panel.y1 + row;
      EXPECT_EQ(PixelAt(picture, panel.x1 + m.left_arrow.x2 - 1, y), 0) << c.view_lpi << ": the left arrow's tip";
      EXPECT_EQ(PixelAt(picture, panel.x1 + m.right_arrow.x1, y), 0) << c.view_lpi << ": the right arrow's tip";
      EXPECT_LT(m.left_arrow.x2, 0);
      EXPECT_GT(m.right_arrow.x1, panel.x2 - panel.x1);
      int black = 0, white = 0;
      for (std::int64_t by = m.box.y1; by < m.box.y2; ++by)
        for (std::int64_t bx = m.box.x1; bx < m.box.x2; ++bx)
          (PixelAt(picture, panel.x1 + bx, panel.y1 + by) == 0 ? black : white) += 1;
      EXPECT_TRUE(black > white && white > 10) << c.view_lpi << ": white digits on black";
    }
  }
}

// Labels stand beside every strip that has room, or every other, or every fourth: always the
// marked one's, evenly spaced through it, and no two labels' ink within a row of each other.
TEST(LensViewPicture, LabelsTheStripsWhereTheyHaveRoom) {
  struct Case {
    std::int64_t strip_height;  // micrometres: the picture shows a strip this high at 40 per inch
    double view_lpi;
    std::int32_t step;
  } cases[] = {{10000, 75, 1}, {5000, 75, 2}, {5000, 74.5, 2}, {2500, 75, 4}};
  for (const Case& c : cases) {
    ChartParameters p = SmallChart();
    p.StripCount = 30;
    const DrawnChart chart = Draw(p, c.strip_height);
    const LensViewLayout layout = LayOutLensView(chart.layout, c.view_lpi);
    const std::string where = std::to_string(c.strip_height) + " um, lens " + DecimalText(c.view_lpi);
    std::vector<std::int32_t> expected;
    for (const StripLayout& s : chart.layout.strips)
      if (s.mid < chart.page.Height() && (s.index - std::int32_t(*layout.marked)) % c.step == 0)
        expected.push_back(s.index);
    std::vector<std::int32_t> labelled;
    for (const LensViewText& label : layout.labels)
      for (const StripLayout& s : chart.layout.strips)
        if (s.label == label.text) labelled.push_back(s.index);
    EXPECT_EQ(labelled, expected) << where;
    EXPECT_GE(labelled.size(), 3u) << where;

    const GreyImage picture = MakeLensViewPictures(RowsOf(chart.page), layout).front();
    const Rect& panel = layout.panels.back();
    std::int64_t last_ink = -1;
    for (std::size_t k = 0; k < layout.labels.size(); ++k) {
      Rect cell = layout.labels[k].cell;
      if (k == layout.marker->label) cell = layout.marker->box;
      std::int64_t first = -1, last = -1;
      for (std::int64_t y = cell.y1; y < cell.y2; ++y)
        for (std::int64_t x = cell.x1; x < cell.x2; ++x)
          if (PixelAt(picture, panel.x1 + x, panel.y1 + y) != kLensViewPaperGrey) {
            if (first < 0) first = y;
            last = y;
          }
      ASSERT_GE(first, 0) << where << ", label " << layout.labels[k].text;
      EXPECT_GT(first, last_ink + 1) << where << ", label " << layout.labels[k].text;
      last_ink = last;
    }
  }
}

// The sheet takes as many columns as bring it closest to a screen's 16:10; a frame is one view.
TEST(LensViewPicture, TheSheetIsShapedLikeAScreen) {
  struct Case {
    ChartFieldTexts texts;
    int columns;
  } cases[] = {
      {{"21", "29", "1200", "75", "58", "0.1"}, 4},
      {{"100", "70", "1200", "75", "140", "0.1"}, 3},
  };
  for (const Case& c : cases) {
    const ChartLayout chart = LayOutChart(ReadChartParameters(c.texts));
    const LensViewLayout sheet = LayOutLensView(chart, 75);
    const double aspect = double(sheet.width) / double(sheet.height);
    EXPECT_EQ(sheet.columns, c.columns) << c.texts.width << " x " << c.texts.height;
    EXPECT_NEAR(aspect, kLensViewAspect, 0.15 * kLensViewAspect) << c.texts.width << " x " << c.texts.height;
    const LensViewLayout frames = LayOutLensView(chart, 75, LensViewForm::Frames);
    EXPECT_EQ(frames.pictures, kLensViewAngles);
    EXPECT_LT(frames.width, sheet.width / 2) << c.texts.width << " x " << c.texts.height;
  }
}

// What cannot be shown is refused before drawing, from the layout alone: pictures past the byte
// limit (here the bare views would pass, not the sheet and not the frames), a lens CheckLensView
// refuses, and a page that is not the one laid out.
TEST(LensViewPicture, RefusesWhatItCannotShow) {
  const ChartLayout large = LayOutChart(ReadChartParameters({"183", "183", "100", "75", "366", "0.1"}));
  const LensViewSize views = LensViewSizeFor(large.geometry.PageWidth, large.geometry.PageHeight, {100, 100});
  EXPECT_LE(std::uint64_t(views.width * views.height), kLensViewMaxBytes);
  for (const LensViewForm form : {LensViewForm::Sheet, LensViewForm::Frames})
    EXPECT_EQ(MessageOf([&] { LayOutLensView(large, 75, form); }),
              "The lens view of a 7205 x 7205 page at 100 DPI would be too large to make");

  const DrawnChart chart = Draw(SmallChart());
  EXPECT_EQ(MessageOf([&] { LayOutLensView(chart.layout, 1000); }),
            "Lenses of 1000 LPI are narrower than a pixel at 300 DPI");
  const LensViewLayout layout = LayOutLensView(chart.layout, 75);
  EXPECT_EQ(MessageOf([&] { MakeLensViewPictures(RowsOf(Raster(945, 708)), layout); }),
            "The lens view was laid out for a page of 945 x 709 pixels, not 945 x 708");
  const GreyImage other_views = MakeLensView(RowsOf(Raster(900, 709)), {300, 300}, 75);
  EXPECT_EQ(MessageOf([&] { MakeLensViewPictures(other_views, layout); }),
            "The lens view was laid out for views of 1064 x 94 pixels, not 1016 x 94");

  // Paper narrower than a picture pixel: no picture, and nothing to write.
  ChartParameters narrow = SmallChart();
  narrow.PaperWidth = 200;
  const DrawnChart sliver = Draw(narrow);
  const LensViewLayout none = LayOutLensView(sliver.layout, 75);
  EXPECT_EQ(none.pictures, 0);
  EXPECT_EQ(none.Bytes(), 0u);
  EXPECT_TRUE(MakeLensViewPictures(RowsOf(sliver.page), none).empty());
  EXPECT_TRUE(MakeLensViewPictures(GreyImage{}, none).empty());
}

}  // namespace
}  // namespace chart
