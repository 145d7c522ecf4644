#include "drawing/page_painter.h"

#include <algorithm>

#include "drawing/corner_stamp.h"
#include "drawing/renderer.h"
#include "drawing/text.h"

namespace chart {
namespace {

bool Meets(const Rect& r, const Rect& area) {
  return r.x1 < area.x2 && area.x1 < r.x2 && r.y1 < area.y2 && area.y1 < r.y2;
}

Rect Shifted(const Rect& r, const Rect& area) {
  return {r.x1 - area.x1, r.y1 - area.y1, r.x2 - area.x1, r.y2 - area.y1};
}

}  // namespace

PagePainter::PagePainter(const ChartLayout& layout) : layout_(layout), master_(MakeMasterStripe(layout.geometry)) {}

// Everything in the layout's order, later over earlier, each shifted into the band. Every element
// paints only inside its rectangle (text inside its cell), so one that misses the area is skipped.
void PagePainter::Paint(Raster& band, const Rect& wanted) {
  const ChartLayout& layout = layout_;
  const ChartGeometry& g = layout.geometry;
  const Rect area{std::max<std::int64_t>(wanted.x1, 0), std::max<std::int64_t>(wanted.y1, 0),
                  std::min(wanted.x2, g.PageWidth), std::min(wanted.y2, g.PageHeight)};
  band.SetSize(area.x2 - area.x1, area.y2 - area.y1);
  band.brush = Colour::White;
  band.Fill();
  if (band.Width() == 0 || band.Height() == 0) return;
  const auto text = [&](const Font& font, const Rect& cell, const std::string& line) {
    if (!Meets(cell, area)) return;
    band.brush = Colour::White;
    TextOut(band, font, cell.x1 - area.x1, cell.y1 - area.y1, line);
  };
  const auto rectangle = [&](const Rect& r) {
    if (Meets(r, area)) band.Rectangle(Shifted(r, area));
  };
  const auto pattern = [&](const Rect& r, std::int64_t span) {
    if (Meets(r, area)) band.CopyRect(Shifted(r, area), master_, {0, 0, span, 1});
  };

  for (const StripLayout& s : layout.strips) {
    // Strips lie top to bottom and reach at most a label's height above their tops.
    if (s.label_cell) text(layout.font, *s.label_cell, s.label);
    band.brush = Colour::Black;
    if (s.long_marker) rectangle(*s.long_marker);
    pattern(s.grating, s.source_span);
    band.brush = Colour::Black;
    rectangle(s.short_marker);
  }
  band.brush = Colour::Black;
  pattern(layout.band, g.BandSpan);
  const Raster& stamp = CornerStamp();
  for (const Rect& at : layout.stamps)
    if (Meets({at.x1, at.y1, at.x1 + stamp.Width(), at.y1 + stamp.Height()}, area))
      band.Draw(at.x1 - area.x1, at.y1 - area.y1, stamp);
  // Solid black, also when no strip left the brush black.
  band.brush = Colour::Black;
  for (const Rect& rule : layout.rules) rectangle(rule);

  for (const TextLine& line : layout.text_lines) text(line.font ? *line.font : layout.font, line.cell, line.text);
}

}  // namespace chart
