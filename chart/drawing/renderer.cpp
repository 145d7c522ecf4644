#include "drawing/renderer.h"

#include "drawing/page_painter.h"

namespace chart {
namespace {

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

void DrawTestChart(std::int32_t Dpi, std::int32_t StripCount, Raster& PageBitmap,
                   std::int64_t PaperWidth, std::int64_t PaperHeight, std::int64_t CentreLpi,
                   std::int64_t LpiStep, int pixels_per_inch) {
  const ChartParameters p{PaperWidth, PaperHeight, Dpi, CentreLpi, StripCount, LpiStep};
  DrawTestChart(BasisOf(p, Resolution{Dpi, Dpi}, pixels_per_inch), PageBitmap);
}

// What the entries alone refuse is refused before the page is touched (the basis); what only
// shows once strips are laid out (an LPI or span out of range) comes after it is sized, as while
// drawing.
void DrawTestChart(const ChartBasis& basis, Raster& PageBitmap) {
  const ChartGeometry& g = basis.geometry;
  Raster& page = PageBitmap;
  page.SetSize(g.PageWidth, g.PageHeight);
  PaintOrEmpty(page, [&] {
    const ChartLayout layout = LayOutFromBasis(basis);
    PagePainter(layout).Paint(page, {0, 0, g.PageWidth, g.PageHeight});
  });
}

void DrawTestChart(const ChartLayout& layout, Raster& PageBitmap) {
  const ChartGeometry& g = layout.geometry;
  PagePainter painter(layout);
  Raster& page = PageBitmap;
  page.SetSize(g.PageWidth, g.PageHeight);
  PaintOrEmpty(page, [&] { painter.Paint(page, {0, 0, g.PageWidth, g.PageHeight}); });
}

}  // namespace chart
