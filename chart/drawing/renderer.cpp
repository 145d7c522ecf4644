#include "drawing/renderer.h"

#include "drawing/corner_stamp.h"
#include "drawing/text.h"

namespace chart {
namespace {

// Everything in the layout's order, later over earlier, on a page already sized.
void PaintLayout(Raster& page, const ChartLayout& layout, const Raster& master) {
  page.brush = Colour::White;
  page.Fill();
  for (const StripLayout& s : layout.strips) {
    if (s.label_cell) {
      page.brush = Colour::White;
      TextOut(page, layout.font, s.label_cell->x1, s.label_cell->y1, s.label);
    }
    page.brush = Colour::Black;
    if (s.long_marker) page.Rectangle(*s.long_marker);
    page.CopyRect(s.grating, master, {0, 0, s.source_span, 1});
    page.Rectangle(s.short_marker);
  }

  page.CopyRect(layout.band, master, {0, 0, layout.geometry.BandSpan, 1});
  const Raster& stamp = CornerStamp();
  for (const Rect& at : layout.stamps) page.Draw(at.x1, at.y1, stamp);
  // Solid black, also when no strip left the brush black.
  page.brush = Colour::Black;
  for (const Rect& rule : layout.rules) page.Rectangle(rule);

  page.brush = Colour::White;
  for (const TextLine& line : layout.text_lines)
    TextOut(page, line.font ? *line.font : layout.font, line.cell.x1, line.cell.y1, line.text);
}

// A chart stopped part-way must not be saved as if it were whole: the page is left empty.
template <typename Paint>
void PaintOrEmpty(Raster& page, Paint&& paint) {
  try {
    paint();
  } catch (...) {
    page.SetSize(0, 0);
    throw;
  }
}

}  // namespace

Raster MakeMasterStripe(const ChartGeometry& g) {
  Raster master(kMasterStripeWidth, 1);
  master.Fill();
  master.brush = Colour::Black;
  // Only whole cycles that end before the last column get a run.
  for (std::int64_t start = 0; start + g.CycleLength < kMasterStripeWidth; start += g.CycleLength)
    master.FillRect({start, 0, start + g.RunLength, 1});
  return master;
}

void DrawTestChart(std::int32_t Dpi, std::int32_t StripCount, Raster& PageBitmap,
                   std::int64_t PaperWidth, std::int64_t PaperHeight, std::int64_t CentreLpi,
                   std::int64_t LpiStep, int pixels_per_inch) {
  const ChartParameters p{PaperWidth, PaperHeight, Dpi, CentreLpi, StripCount, LpiStep};
  // What the entries alone refuse is refused before the page is touched; what only shows once
  // strips are laid out (an LPI or span out of range) comes after it is sized, as while drawing.
  const ChartGeometry g = ComputeChartGeometry(p);
  CheckChartText(Dpi, pixels_per_inch);
  const Raster master = MakeMasterStripe(g);
  Raster& page = PageBitmap;
  page.SetSize(g.PageWidth, g.PageHeight);
  PaintOrEmpty(page, [&] { PaintLayout(page, LayOutChart(p, pixels_per_inch), master); });
}

void DrawTestChart(const ChartLayout& layout, Raster& PageBitmap) {
  const Raster master = MakeMasterStripe(layout.geometry);
  Raster& page = PageBitmap;
  page.SetSize(layout.geometry.PageWidth, layout.geometry.PageHeight);
  PaintOrEmpty(page, [&] { PaintLayout(page, layout, master); });
}

}  // namespace chart
