#include "drawing/chart_layout.h"

#include "drawing/caption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/corner_stamp.h"
#include "drawing/renderer.h"
#include "drawing/text.h"
#include "message_of.h"
#include "parameters/errors.h"

namespace chart {
namespace {

// Whether destination column j of a pattern copy is black: the columns [j S / W, (j + 1) S / W)
// of the pattern fall on it when it shrinks, column j S / W alone when it grows. The pattern has
// a black run of `run` at the start of every whole cycle that ends before column 300000.
bool CopyBlack(std::int64_t j, std::int64_t span, std::int64_t width, std::int64_t run, std::int64_t cycle) {
  const std::int64_t a = j * span / width, b = std::max((j + 1) * span / width, a + 1);
  const std::int64_t first_black = a % cycle < run ? a : (a / cycle + 1) * cycle;
  return first_black < b && first_black / cycle < (kMasterStripeWidth - 1) / cycle;
}

bool Contains(const Rect& r, std::int64_t x, std::int64_t y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; }

// The page as the layout alone explains it, built element by element in the layout's order: a
// grating's or the band's pattern worked out here from the stretch rule, a marker's or rule's
// black, the stamp's pixels, and the text drawn into its cell on its own. The painted page must be
// that page to the pixel; the first pixel that differs is named with the element on top of it.
void ExpectPageFollowsLayout(const Raster& page, const ChartLayout& layout, const std::string& name) {
  const ChartGeometry& g = layout.geometry;
  ASSERT_EQ(page.Width(), g.PageWidth) << name;
  ASSERT_EQ(page.Height(), g.PageHeight) << name;
  const std::vector<LayoutElement> elements = LayoutElements(layout);
  const Raster& stamp = CornerStamp();
  Raster expected(g.PageWidth, g.PageHeight);
  expected.Fill();
  for (const LayoutElement& e : elements) {
    const ElementKind kind = e.kind;
    if (kind == ElementKind::Label || kind == ElementKind::MakerLine || kind == ElementKind::InstructionLine ||
        kind == ElementKind::Caption) {
      Font font = layout.font;
      for (const TextLine& line : layout.text_lines)
        if (line.kind == kind && line.font) font = *line.font;
      expected.brush = Colour::White;
      TextOut(expected, font, e.rect.x1, e.rect.y1, e.text);
      continue;
    }
    const std::int64_t x1 = std::max<std::int64_t>(e.rect.x1, 0), x2 = std::min(e.rect.x2, g.PageWidth);
    const std::int64_t y1 = std::max<std::int64_t>(e.rect.y1, 0), y2 = std::min(e.rect.y2, g.PageHeight);
    const std::int64_t width = e.rect.x2 - e.rect.x1;
    const std::int64_t span = kind == ElementKind::Strip ? layout.strips[static_cast<std::size_t>(*e.index)].source_span : g.BandSpan;
    for (std::int64_t x = x1; x < x2; ++x) {
      bool column_black = true;  // markers and rules
      if (kind == ElementKind::Strip || kind == ElementKind::Band) column_black = CopyBlack(x - e.rect.x1, span, width, g.RunLength, g.CycleLength);
      for (std::int64_t y = y1; y < y2; ++y) {
        const bool black = kind == ElementKind::Stamp ? stamp.Pixel(x - e.rect.x1, y - e.rect.y1) == Colour::Black : column_black;
        expected.SetPixel(x, y, black ? Colour::Black : Colour::White);
      }
    }
  }
  for (std::int64_t y = 0; y < page.Height(); ++y) {
    if (std::memcmp(page.Row(y), expected.Row(y), page.RowBytes()) == 0) continue;
    std::int64_t x = 0;
    while (page.Pixel(x, y) == expected.Pixel(x, y)) ++x;
    std::string on_top = "nothing";
    for (const LayoutElement& e : elements)
      if (Contains(e.rect, x, y)) on_top = std::string(ElementKindName(e.kind)) + " " + std::to_string(e.index.value_or(-1));
    FAIL() << name << ": pixel " << x << "," << y << " under " << on_top << " is "
           << (page.Pixel(x, y) == Colour::Black ? "black" : "white");
  }
}

// Partly on the page and partly past one of its edges.
bool AcrossAnEdge(const Rect& r, const ChartGeometry& g) {
  const bool on_page = r.x1 < g.PageWidth && r.x2 > 0 && r.y1 < g.PageHeight && r.y2 > 0 && r.x1 < r.x2 && r.y1 < r.y2;
  return on_page && (r.x1 < 0 || r.y1 < 0 || r.x2 > g.PageWidth || r.y2 > g.PageHeight);
}

bool AnyAcrossAnEdge(const ChartLayout& layout, ElementKind kind) {
  for (const LayoutElement& e : LayoutElements(layout))
    if (e.kind == kind && AcrossAnEdge(e.rect, layout.geometry)) return true;
  return false;
}

struct Setting {
  const char* name;
  ChartParameters p;
  int pixels_per_inch = 96;
  std::int64_t strip_height = kStripHeight;
};

// Small DPIs keep a pixel-by-pixel check quick; each setting shows a different way to go wrong.
const Setting kSettings[] = {
    // A4: seven inch rules cross the strips; the lines cross strips 0 and 57.
    {"default at 100 DPI", {210000, 290000, 100, 750000, 58, 1000}},
    // 4.3 x 2.252 cm, text at 300 pixels per inch: labels wider than the margin and higher than
    // a strip, the maker line past both sides, the last strip's long marker across the bottom.
    {"text past the edges", {43000, 22520, 300, 750000, 6, 1000}, 300},
    // 58 strips on 2.9 cm: strip 5 is cut by the bottom edge, the rest lie below the page.
    {"more strips than the page holds", {210000, 29000, 300, 750000, 58, -2000}},
    // Strips four pixels apart at 20 DPI: every marker spills over into the neighbouring strips.
    {"strips four pixels apart", {210000, 290000, 20, 750000, 58, 1000}},
    // Strips 0.8 cm high: their pitch, labels, markers and the instruction line follow.
    {"taller strips", {210000, 150000, 150, 750000, 19, 1000}, 96, 8000},
};

TEST(ChartLayout, EveryPixelOfThePageIsWhereTheLayoutPutsIt) {
  for (const Setting& s : kSettings) {
    const ChartLayout layout = LayOutChart(s.p, s.pixels_per_inch, s.strip_height);
    Raster page;
    DrawTestChart(layout, page);
    ExpectPageFollowsLayout(page, layout, s.name);
  }
}

// The settings above hold what they are there for.
TEST(ChartLayout, SettingsReachWhatTheyTest) {
  const ChartLayout rules = LayOutChart(kSettings[0].p);
  EXPECT_EQ(rules.rules.size(), 7u);
  const ChartLayout edges = LayOutChart(kSettings[1].p, kSettings[1].pixels_per_inch);
  EXPECT_TRUE(AnyAcrossAnEdge(edges, ElementKind::Label));
  EXPECT_TRUE(AnyAcrossAnEdge(edges, ElementKind::Marker));
  EXPECT_TRUE(AnyAcrossAnEdge(edges, ElementKind::MakerLine));
  EXPECT_GT(edges.strips[0].label_cell->x2, edges.geometry.LeftMargin) << "a label reaching into its grating";
  const ChartLayout cut = LayOutChart(kSettings[2].p);
  ASSERT_EQ(cut.strips.size(), 6u);
  ASSERT_TRUE(cut.strips[5].rows);
  EXPECT_EQ(cut.strips[5].rows->last, cut.geometry.PageHeight - 1);
  EXPECT_GT(cut.strips[5].grating.y2, cut.geometry.PageHeight) << "cut, not wholly on the page";
  const ChartLayout close = LayOutChart(kSettings[3].p);
  EXPECT_LT(close.strips[2].long_marker->y1, close.strips[2].top) << "a marker reaching into the strip above";
}

// Strips past those painted are listed with their LPI and place but no rows; with no pitch
// (below 3 DPI) every strip would land on the first two, and only those are painted.
TEST(ChartLayout, StripsPaintedAndListed) {
  struct Case {
    ChartParameters p;
    std::size_t painted;
  } cases[] = {
      {{210000, 29000, 300, 750000, 58, 1000}, 6},       // 343 rows; strip 6 starts at 354
      {{210000, 29000, 300, 750000, 4, 1000}, 4},        // the strip count ends it first
      {{210000, 290000, 2, 750000, 2000000000, 1000}, 2},
      {{210000, 290000, 300, 750000, 0, 1000}, 0},
      {{210000, 290000, 300, 750000, -3, 1000}, 0},
  };
  for (const Case& c : cases) {
    const ChartLayout layout = LayOutChart(c.p);
    EXPECT_EQ(layout.strips.size(), c.painted) << c.p.Dpi << " " << c.p.StripCount;
  }
  const ChartLayout layout = LayOutChart(cases[0].p);
  const StripLayout below = layout.StripAt(9);
  EXPECT_EQ(below.index, 9);
  EXPECT_EQ(below.lpi, StripLpi(cases[0].p, 9));
  EXPECT_EQ(below.label, "73");
  EXPECT_EQ(below.top, 9 * 59);
  EXPECT_FALSE(below.rows);
  EXPECT_EQ(layout.StripAt(3).grating.y1, 3 * 59) << "a painted strip comes whole";
}

// What the measurement leaves out of a grating's row: everything painted after the grating over
// its columns on that row, and nothing else: not the markers beside it, not the band right of it.
TEST(ChartLayout, WhatIsPaintedOverAGratingRow) {
  const ChartLayout layout = LayOutChart({210000, 290000, 100, 750000, 58, 1000});
  const ChartGeometry& g = layout.geometry;
  struct Case {
    std::size_t strip;
    std::int64_t y;
    std::size_t rules, cells, stamps;
  } cases[] = {
      {0, 2, 7, 0, 2},         // the top stamps
      {1, 32, 7, 1, 2},        // the maker line's first row
      {28, 28 * 20 + 8, 7, 0, 0},
      {55, 1112, 7, 0, 2},     // the instruction line's row: at 100 DPI it starts past the strips
      {57, 1140, 7, 0, 2},     // the last grating, cut to two rows
  };
  ASSERT_EQ(layout.text_lines[0].cell.y1, 32);
  ASSERT_EQ(layout.text_lines[1].cell.y1, 1112);
  for (const Case& c : cases) {
    std::size_t rules = 0, cells = 0, stamps = 0, band = 0, other = 0;
    for (const Rect& r : layout.PaintedOverGrating(c.strip, c.y)) {
      EXPECT_TRUE(c.y >= r.y1 && c.y < r.y2) << c.strip;
      const bool is_rule = r.x2 - r.x1 == g.RuleWidth && r.y2 == g.PageHeight - 1;
      const bool is_stamp = r.x2 - r.x1 == 150 && r.y2 - r.y1 == 150;
      const bool is_cell = r.y1 == layout.text_lines[0].cell.y1 || r.y1 == layout.text_lines[1].cell.y1;
      const bool is_band = r.x2 == g.PageWidth && r.y1 == 0 && r.y2 == g.PageHeight;
      rules += is_rule, stamps += is_stamp && !is_band, cells += is_cell, band += is_band;
      other += !is_rule && !is_stamp && !is_cell && !is_band;
    }
    EXPECT_EQ(rules, c.rules) << c.strip;
    EXPECT_EQ(cells, c.cells) << c.strip;
    EXPECT_EQ(stamps, c.stamps) << c.strip;
    EXPECT_EQ(band, 0u) << c.strip;
    EXPECT_EQ(other, 0u) << c.strip;
  }
}

TEST(ChartLayout, ElementsInPaintingOrder) {
  const ChartLayout layout = LayOutChart({210000, 29000, 100, 750000, 3, 1000});
  std::string kinds;
  for (const LayoutElement& e : LayoutElements(layout))
    kinds += std::string(ElementKindName(e.kind)) + (e.index ? std::to_string(*e.index) : "") + " ";
  EXPECT_EQ(kinds,
            // At 100 DPI the labels and markers of strips 0 and 2 lie under the left stamps: moved
            // clear of them, onto the grating, they are painted after it.
            "strip0 label0 marker0 marker0 strip1 marker1 strip2 label2 marker2 marker2 band stamp0 stamp1 "
            "stamp2 stamp3 rule0 rule1 rule2 rule3 rule4 rule5 rule6 maker_line instruction_line ");
}

// The 0.5 cm default is today's chart to the byte: its pitch is dpi / 5.08 at every DPI.
TEST(ChartLayout, DefaultStripHeightIsTheHalfCentimetreChart) {
  for (std::int32_t dpi = -3000; dpi <= 300000; ++dpi) {
    const ChartParameters p{210000, 290000, dpi, 750000, 58, 1000};
    ASSERT_EQ(ComputeChartGeometry(p, kStripHeight).StripPitch, Round(Divide(dpi, 5.08L))) << dpi;
  }
  const ChartParameters p{210000, 290000, 300, 750000, 58, 1000};
  Raster today, laid_out;
  DrawTestChart(p.Dpi, p.StripCount, today, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep);
  DrawTestChart(LayOutChart(p, 96, kStripHeight), laid_out);
  ASSERT_EQ(laid_out.Width(), today.Width());
  ASSERT_EQ(laid_out.Height(), today.Height());
  for (std::int64_t y = 0; y < today.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(today.Row(y), laid_out.Row(y), today.RowBytes())) << y;

  const ChartLayout tall = LayOutChart(p, 96, 8000);
  EXPECT_EQ(tall.geometry.StripPitch, 94);  // 300 x 0.8 / 2.54 = 94.49
  EXPECT_EQ(tall.strips[1].top, 94);
  EXPECT_EQ(tall.strips[2].label_cell->y1, 188 + (94 - 30) / 2);
  EXPECT_EQ(tall.text_lines[1].cell.y1, tall.geometry.PageHeight - 10 - 94);
}

TEST(ChartLayout, Refusals) {
  const ChartParameters p{210000, 290000, 300, 750000, 58, 1000};
  struct Case {
    ChartParameters p;
    std::int64_t strip_height;
    std::string message;
  } cases[] = {
      {p, 0, "The strip height must be above 0 and at most 5 cm"},
      {p, 50001, "The strip height must be above 0 and at most 5 cm"},
      {{0, 290000, 300, 750000, 58, 1000}, kStripHeight, "Floating point division by zero"},
      {{210000, 290000, 0, 750000, 58, 1000}, kStripHeight, "Invalid floating point operation"},
      // Strips one row apart down 2000 km of paper: more strips than memory holds, refused
      // before any is laid out.
      {{210000, 20000000000000, 5, 750000, 2000000000, 0}, kStripHeight, "Out of system resources"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf([&] { LayOutChart(c.p, 96, c.strip_height); }), c.message);
}

// A printer's resolution per axis: widths, the grating's pitch and the rules at the resolution
// across the lenses, the strips' rows and the text's size at the one along them, each as a chart
// at that one DPI would have it.
TEST(ChartLayout, AResolutionPerAxis) {
  const ChartParameters p{100000, 60000, 0, 750000, 12, 1000};  // Dpi is the resolution's across
  for (const Resolution r : {Resolution{200, 100}, Resolution{100, 300}}) {
    const std::string name = std::to_string(r.across) + "x" + std::to_string(r.along);
    ChartParameters across = p, along = p;
    across.Dpi = r.across;
    along.Dpi = r.along;
    const ChartGeometry g = ComputeChartGeometry(p, r), a = ComputeChartGeometry(across), v = ComputeChartGeometry(along);
    EXPECT_EQ(std::vector<std::int64_t>({g.PageWidth, g.LeftMargin, g.StripWidth, g.RuleWidth, g.CycleLength, g.BandSpan}),
              std::vector<std::int64_t>({a.PageWidth, a.LeftMargin, a.StripWidth, a.RuleWidth, a.CycleLength, a.BandSpan}))
        << name;
    EXPECT_EQ(std::vector<std::int64_t>({g.PageHeight, g.StripPitch, g.LabelSize, g.LabelOffset}),
              std::vector<std::int64_t>({v.PageHeight, v.StripPitch, v.LabelSize, v.LabelOffset}))
        << name;

    const ChartLayout layout = LayOutChart(p, r);
    EXPECT_EQ(layout.parameters.Dpi, r.across) << name;
    const ChartLayout at_across = LayOutChart(across);
    ASSERT_EQ(layout.strips.size(), 12u) << name;
    for (const StripLayout& s : layout.strips) {
      ASSERT_TRUE(s.rows) << name << " strip " << s.index;
      EXPECT_EQ(s.rows->first, s.index * v.StripPitch) << name;
      EXPECT_EQ(s.rows->last, std::min((s.index + 1) * v.StripPitch - 3, v.PageHeight - 1)) << name;
      EXPECT_EQ(s.source_span, at_across.strips[static_cast<std::size_t>(s.index)].source_span) << name;
      if (s.label_cell && !s.cleared) {  // a label moved clear of a stamp stands beside it
        EXPECT_EQ(s.label_cell->x1, Round(Divide(r.across, 10))) << name;
      }
    }
    ASSERT_GE(layout.rules.size(), 2u) << name;
    EXPECT_EQ(layout.rules[1].x1 - layout.rules[0].x1, r.across) << name;
    EXPECT_EQ(layout.band.x1, at_across.band.x1) << name;
    // The text as high as at the DPI along, its glyphs stretched across.
    EXPECT_EQ(EmPixels(layout.font), EmPixels(ChartFont({r.along, r.along}))) << name;
    EXPECT_EQ(EmWidthPixels(layout.font), Round(Divide(EmPixels(layout.font) * r.across, r.along))) << name;
    EXPECT_EQ(TextHeight(layout.font), TextHeight(ChartFont({r.along, r.along}))) << name;

    Raster page;
    DrawTestChart(layout, page);
    ExpectPageFollowsLayout(page, layout, name);
  }

  // Text stretched past what the font engine draws is refused like text too high.
  EXPECT_EQ(MessageOf([&] { LayOutChart(p, Resolution{2000000, 100}); }),
            "Text 260000 pixels wide is larger than the font engine can draw (16384 at most): the resolution across "
            "the lenses is too many times the one along them");
}

// The strips whose grating reaches the page, worked out here by hand from pitch and page height,
// and the range of those: the whole range when all are on it.
TEST(ChartLayout, StripsOnThePageAndTheirRange) {
  struct Case {
    ChartParameters p;
    std::int64_t strip_height;
    std::int32_t on_page;
    std::string first, last;
  } cases[] = {
      // 29.7 cm at 1200 DPI: 14031 rows, pitch 236; strip 59 starts at 13924 and is cut.
      {{210000, 297000, 1200, 750000, 80, 1000}, kStripHeight, 60, "71", "76.9"},
      {{210000, 290000, 1200, 750000, 58, 1000}, kStripHeight, 58, "72.1", "77.8"},
      // 1 cm strips on 29 cm: 29 fit whole, a 30th would start at 13688 of 13701 rows.
      {{210000, 290000, 1200, 750000, 29, 1000}, 10000, 29, "73.6", "76.4"},
      // 31 strips centre on strip 16 (15.5, ties to even): 73.4 at the top, strip 29 the last on paper.
      {{210000, 290000, 1200, 750000, 31, 1000}, 10000, 30, "73.4", "76.3"},
      // A falling step: the range runs from the top strip down as well.
      {{210000, 29000, 300, 750000, 58, -2000}, kStripHeight, 6, "80.8", "79.8"},
      // Under three rows of pitch no grating has a row: nothing to cut the range to.
      {{210000, 290000, 10, 750000, 58, 1000}, kStripHeight, 0, "72.1", "77.8"},
  };
  for (const Case& c : cases) {
    const ChartLayout layout = LayOutChart(c.p, 96, c.strip_height);
    EXPECT_EQ(StripsOnPage(layout), c.on_page) << c.p.StripCount;
    const LpiRange range = RangeOnPage(layout);
    EXPECT_EQ(LpiText(range.first) + " - " + LpiText(range.last), c.first + " - " + c.last) << c.p.StripCount;
    for (std::int32_t i = 0; i < c.p.StripCount && i < 200; ++i)
      EXPECT_EQ(layout.StripAt(i).rows.has_value(), i < c.on_page) << i;
  }
}

bool Meets(const Rect& a, const Rect& b) { return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2; }

// The caption has a room of its own: at every DPI, resolution per axis, strip height and sheet
// (a sheet turned for lenses across it is laid out as the wider page), it meets no element of a
// strip kept, nor the band, a stamp or another text line; the bottom strips make way for it, never
// the centre one, and are counted; where pages are small enough to draw, every pixel of every
// grating kept and of the band is as without the caption.
TEST(ChartLayout, CaptionHasARoomOfItsOwn) {
  const std::string caption = "1200 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · vertical · "
                              "2026-12-13 · Pitchgrid 9.0";
  const struct {
    const char* name;
    ChartParameters p;
    Resolution r;
    std::int64_t strip_height;
    std::int32_t given;  // strips that make way
    bool draw;
  } cases[] = {
      {"A4 at 300 DPI", {210000, 290000, 300, 750000, 58, 1000}, {300, 300}, kStripHeight, 3, true},
      {"A4 at 600 DPI", {210000, 290000, 600, 750000, 58, 1000}, {600, 600}, kStripHeight, 2, false},
      {"A4 at 1200 DPI", {210000, 290000, 1200, 750000, 58, 1000}, {1200, 1200}, kStripHeight, 2, false},
      {"A4 at 5080 DPI", {210000, 290000, 5080, 750000, 58, 1000}, {5080, 5080}, kStripHeight, 2, false},
      {"2880 x 1440", {210000, 290000, 2880, 750000, 58, 1000}, {2880, 1440}, kStripHeight, 2, false},
      {"720 x 1440", {210000, 290000, 720, 750000, 58, 1000}, {720, 1440}, kStripHeight, 2, false},
      {"A4 turned at 300 DPI", {297000, 210000, 300, 750000, 42, 1000}, {300, 300}, kStripHeight, 3, true},
      {"strips of 0.2 cm", {210000, 290000, 600, 750000, 145, 1000}, {600, 600}, 2000, 3, false},
      {"strips of 1 cm", {210000, 290000, 300, 200000, 29, 1000}, {300, 300}, 10000, 1, true},
      {"strips of 5 cm, paper left below them", {210000, 210000, 300, 150000, 4, 5000}, {300, 300}, 50000, 0, true},
      {"a wide sheet at 150 DPI", {600000, 290000, 150, 750000, 58, 1000}, {150, 150}, kStripHeight, 2, true},
      {"fewer strips than the paper holds", {210000, 290000, 300, 750000, 20, 1000}, {300, 300}, kStripHeight, 0, true},
  };
  for (const auto& c : cases) {
    const ChartLayout plain = LayOutChart(c.p, c.r, 96, c.strip_height);
    ChartLayout with = plain;
    ASSERT_TRUE(AddCaption(with, caption)) << c.name;
    ASSERT_EQ(with.text_lines.size(), plain.text_lines.size() + 1) << c.name;
    const TextLine& line = with.text_lines.back();
    EXPECT_EQ(line.kind, ElementKind::Caption);
    EXPECT_EQ(with.strips_given_to_caption, c.given) << c.name;
    EXPECT_EQ(StripsOnPage(with), StripsOnPage(plain) - c.given) << c.name;
    EXPECT_GT(static_cast<std::int32_t>(with.strips.size()), with.geometry.CentreIndex) << c.name;
    EXPECT_GE(line.cell.y1, 0) << c.name;
    EXPECT_LE(line.cell.y2, with.geometry.PageHeight) << c.name;
    EXPECT_GE(line.cell.x1, with.geometry.LeftMargin) << c.name;
    // A smaller caption keeps the stretch of a resolution per axis, so it prints in shape.
    if (line.font) { EXPECT_EQ(line.font->horizontal_dpi, with.font.horizontal_dpi) << c.name; }
    for (const StripLayout& s : with.strips) {
      EXPECT_FALSE(Meets(line.cell, s.grating)) << c.name << " strip " << s.index;
      EXPECT_FALSE(Meets(line.cell, s.short_marker)) << c.name << " strip " << s.index;
      if (s.label_cell) { EXPECT_FALSE(Meets(line.cell, *s.label_cell)) << c.name << " strip " << s.index; }
      if (s.long_marker) { EXPECT_FALSE(Meets(line.cell, *s.long_marker)) << c.name << " strip " << s.index; }
    }
    EXPECT_FALSE(Meets(line.cell, with.band)) << c.name;
    for (const Rect& stamp : with.stamps) EXPECT_FALSE(Meets(line.cell, stamp)) << c.name;
    for (std::size_t k = 0; k + 1 < with.text_lines.size(); ++k)
      EXPECT_FALSE(Meets(line.cell, with.text_lines[k].cell)) << c.name;
    if (!c.draw) continue;

    Raster page, captioned;
    DrawTestChart(plain, page);
    DrawTestChart(with, captioned);
    std::vector<Rect> kept{with.band};
    for (const StripLayout& s : with.strips) kept.push_back(s.grating);
    for (const Rect& r : kept)
      for (std::int64_t y = std::max<std::int64_t>(r.y1, 0); y < std::min(r.y2, page.Height()); ++y)
        for (std::int64_t x = std::max<std::int64_t>(r.x1, 0); x < std::min(r.x2, page.Width()); ++x)
          ASSERT_EQ(page.Pixel(x, y), captioned.Pixel(x, y)) << c.name << " " << x << "," << y;
  }
  // A sheet too narrow for it even at half size: the layout stays as it was.
  const ChartLayout plain = LayOutChart({40000, 290000, 1200, 750000, 58, 1000});
  ChartLayout narrow = plain;
  EXPECT_FALSE(AddCaption(narrow, caption));
  EXPECT_EQ(narrow.text_lines.size(), 2u);
  EXPECT_EQ(narrow.strips.size(), plain.strips.size());
  EXPECT_EQ(narrow.strips_given_to_caption, 0);
}

// A caption too long for the paper loses its parts in order (version, date, paper, strip height,
// LPI and step) and keeps the DPI and the orientation longest; with no room even for those it is
// left out and the layout stays as it was.
TEST(ChartLayout, CaptionShortenedKeepsDpiAndOrientation) {
  const CaptionFacts facts{"600", 750000, -1000, kStripHeight, "21", "29", Orientation::Horizontal, "2026-12-13", "9.0"};
  const std::string whole = "600 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · horizontal · "
                            "2026-12-13 · Pitchgrid 9.0";
  EXPECT_EQ(CaptionText(facts), whole);
  const struct {
    std::int64_t width;
    std::string placed;  // empty: none
  } cases[] = {
      {210000, whole},
      {90000, "600 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · horizontal · 2026-12-13"},
      {80000, "600 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · horizontal"},
      {70000, "600 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · horizontal"},
      {60000, "600 DPI · 75 LPI ± 0.1 per strip · horizontal"},
      {45000, "600 DPI · horizontal"},
      {30000, ""},
  };
  for (const auto& c : cases) {
    ChartLayout layout = LayOutChart({c.width, 290000, 600, 750000, 58, 1000});
    const std::optional<std::string> warning = PlaceCaption(layout, facts);
    const std::string placed = layout.text_lines.back().kind == ElementKind::Caption ? layout.text_lines.back().text : "";
    EXPECT_EQ(placed, c.placed) << c.width;
    if (c.placed == whole) EXPECT_EQ(warning, std::nullopt);
    else if (c.placed.empty()) EXPECT_EQ(warning, kCaptionLeftOut);
    else EXPECT_EQ(warning, "The caption was shortened to fit the paper: \"" + c.placed + "\"");
  }
}

// On request every strip carries its label and long marker; the labels stay in the margin, part
// no grating, and the page painted is the layout to the pixel.
TEST(ChartLayout, EveryStripLabelled) {
  for (const std::int64_t strip_height : {kStripHeight, std::int64_t{10000}}) {
    const ChartLayout plain = LayOutChart({210000, 100000, 600, 750000, 20, 1000}, 96, strip_height);
    ChartLayout every = plain;
    LabelEveryStrip(every);
    for (std::size_t i = 0; i < every.strips.size(); ++i) {
      const StripLayout& s = every.strips[i];
      ASSERT_TRUE(s.label_cell && s.long_marker) << i;
      if (i % 2 == 0) {
        EXPECT_EQ(s.label_cell->y1, plain.strips[i].label_cell->y1) << "even strips as ever";
        EXPECT_EQ(s.label_cell->x2, plain.strips[i].label_cell->x2) << "even strips as ever";
      }
      if (!s.cleared) {  // else beside a stamp
        EXPECT_LE(s.label_cell->x2, every.geometry.LeftMargin) << i;
      }
      if (i + 1 < every.strips.size()) {
        EXPECT_LE(s.label_cell->y2, every.strips[i + 1].label_cell->y1) << i << ": labels overlap";
      }
    }
    Raster page;
    DrawTestChart(every, page);
    ExpectPageFollowsLayout(page, every, "every strip labelled");
  }
}

}  // namespace
}  // namespace chart
