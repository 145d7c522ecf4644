// The corner stamps are 150 pixels at every resolution while the labels and markers scale with
// it: whatever a stamp would cover stands clear of it, read from the one layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/chart_layout.h"
#include "drawing/corner_stamp.h"
#include "drawing/raster.h"
#include "drawing/renderer.h"
#include "drawing/text.h"

namespace chart {
namespace {

bool Meets(const Rect& a, const Rect& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2 && a.x1 < a.x2 && b.x1 < b.x2;
}

// The window's paper presets, and the 20 x 28 cm sheet the stamp was first seen covering a label on.
struct Paper {
  std::int64_t width, height;  // micrometres
};
constexpr Paper kPapers[] = {{210000, 290000}, {290000, 420000}, {230000, 250000},
                             {580000, 420000}, {840000, 580000}, {200000, 280000}};

ChartParameters At(const Paper& paper, std::int32_t dpi) {
  // Two strips a centimetre, as the window counts them.
  return {paper.width, paper.height, dpi, 750000, static_cast<std::int32_t>(paper.height / 5000), 1000};
}

// No label or marker under a stamp; a moved label crossed by none of its own markers; each stays
// on its strip's rows.
void ExpectClear(const ChartLayout& layout, const std::string& name) {
  for (const StripLayout& s : layout.strips) {
    std::vector<Rect> own{s.short_marker};
    if (s.long_marker) own.push_back(*s.long_marker);
    if (s.label_cell) {
      own.push_back(*s.label_cell);
      EXPECT_EQ(s.label_cell->y1, s.top + layout.geometry.LabelOffset) << name << " strip " << s.index;
      if (s.cleared) {
        for (const Rect& marker : own) {
          if (&marker != &own.back()) {
            EXPECT_FALSE(Meets(marker, *s.label_cell)) << name << " strip " << s.index;
          }
        }
      }
    }
    for (const Rect& r : own)
      for (const Rect& stamp : layout.stamps)
        EXPECT_FALSE(Meets(r, stamp)) << name << " strip " << s.index << " at x " << r.x1 << ", y " << r.y1;
    EXPECT_EQ(s.short_marker.y1, s.mid - 2) << name << " strip " << s.index;
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(StampClearance, NoLabelOrMarkerUnderAStampFrom100To1200Dpi) {
  for (const Paper& paper : kPapers)
    for (std::int32_t dpi = 100; dpi <= 1200; ++dpi) {
      const std::string name = std::to_string(paper.width) + " x " + std::to_string(paper.height) + " at " +
                               std::to_string(dpi);
      ChartLayout layout = LayOutChart(At(paper, dpi));
      ExpectClear(layout, name);
      LabelEveryStrip(layout);
      ExpectClear(layout, name + ", every strip labelled");
      ASSERT_FALSE(::testing::Test::HasFailure());
    }
}

// Resolutions per axis and lenses across the sheet go through the same layout.
TEST(StampClearance, AResolutionPerAxis) {
  for (const Resolution r : {Resolution{1440, 720}, Resolution{720, 1440}, Resolution{600, 300}})
    for (const Paper& paper : kPapers)
      ExpectClear(LayOutChart(At(paper, r.across), r), std::to_string(r.across) + "x" + std::to_string(r.along));
}

// Painted, the moved label reads whole on its strip's rows (a label cell taller than the strip
// reaches into the next one, whose grating is painted later, as everywhere on the chart) and the
// stamp is the stamp: nothing covers either.
TEST(StampClearance, TheMovedLabelReadsWhole) {
  for (const std::int32_t dpi : {300, 720, 1200}) {
    const ChartLayout layout = LayOutChart(At(kPapers[5], dpi));
    Raster page;
    DrawTestChart(layout, page);
    const StripLayout& first = layout.strips.front();
    ASSERT_TRUE(first.label_cell && first.cleared) << dpi;
    const Rect cell = *first.label_cell;
    Raster alone(cell.x2 - cell.x1, cell.y2 - cell.y1);
    alone.brush = Colour::White;
    alone.Fill();
    TextOut(alone, layout.font, 0, 0, first.label);
    for (std::int64_t y = 0; y < alone.Height() && cell.y1 + y < first.top + layout.geometry.StripPitch; ++y)
      for (std::int64_t x = 0; x < alone.Width(); ++x)
        ASSERT_EQ(page.Pixel(cell.x1 + x, cell.y1 + y), alone.Pixel(x, y)) << dpi << " at " << x << ", " << y;
    const Raster& stamp = CornerStamp();
    for (std::int64_t y = 0; y < stamp.Height(); ++y)
      for (std::int64_t x = 0; x < stamp.Width(); ++x)
        ASSERT_EQ(page.Pixel(x, y), stamp.Pixel(x, y)) << dpi << " at " << x << ", " << y;
  }
}

}  // namespace
}  // namespace chart
