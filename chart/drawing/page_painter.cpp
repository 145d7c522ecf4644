#include "drawing/page_painter.h"

#include <algorithm>
#include <optional>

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

// Rows [y1, y2) that any of a strip's elements takes.
std::pair<std::int64_t, std::int64_t> RowsOf(const StripLayout& s) {
  std::int64_t y1 = std::min(s.grating.y1, s.short_marker.y1), y2 = std::max(s.grating.y2, s.short_marker.y2);
  for (const std::optional<Rect>& r : {s.label_cell, s.long_marker})
    if (r) y1 = std::min(y1, r->y1), y2 = std::max(y2, r->y2);
  return {y1, y2};
}

}  // namespace

PagePainter::PagePainter(const ChartLayout& layout)
    : layout_(layout),
      master_(MakeMasterStripe(layout.geometry)),
      reach_below_(layout.strips.size()),
      reach_above_(layout.strips.size()) {
  const std::size_t n = layout.strips.size();
  for (std::size_t i = 0; i < n; ++i) {
    reach_below_[i] = RowsOf(layout.strips[i]).second;
    if (i > 0) reach_below_[i] = std::max(reach_below_[i], reach_below_[i - 1]);
  }
  for (std::size_t i = n; i-- > 0;) {
    reach_above_[i] = RowsOf(layout.strips[i]).first;
    if (i + 1 < n) reach_above_[i] = std::min(reach_above_[i], reach_above_[i + 1]);
  }
}

std::pair<std::size_t, std::size_t> PagePainter::StripsMeeting(std::int64_t y1, std::int64_t y2) const {
  // Strips before the first reaching below y1 end above the rows; from the first whose strips
  // all start at or below y2 on, none reaches up into them.
  const auto first = std::upper_bound(reach_below_.begin(), reach_below_.end(), y1) - reach_below_.begin();
  const auto last = std::lower_bound(reach_above_.begin(), reach_above_.end(), y2) - reach_above_.begin();
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, last))};
}

const StretchedRow& PagePainter::PatternRow(std::size_t strip, const Raster& band, const Rect& area, const Rect& r,
                                            std::int64_t span) {
  const auto same = [&](const MadeRow& m) { return m.strip == strip && m.x1 == area.x1 && m.x2 == area.x2; };
  const auto made = std::find_if(made_.begin(), made_.end(), same);
  if (made != made_.end()) {
    making_.push_back(std::move(*made));
    made_.erase(made);
  } else {
    const Rect at = Shifted(r, area);
    making_.push_back({strip, area.x1, area.x2, band.Stretched(at.x1, at.x2, master_, {0, 0, span, 1})});
  }
  return making_.back().row;
}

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
  // Bands of one row keep their pattern rows for the next; taller bands put each on their rows.
  const bool keep = band.Height() == 1;
  making_.clear();
  const auto pattern = [&](std::size_t strip, const Rect& r, std::int64_t span) {
    if (!Meets(r, area)) return;
    if (keep) band.PutRows(PatternRow(strip, band, area, r, span), r.y1 - area.y1, r.y2 - area.y1);
    else band.CopyRect(Shifted(r, area), master_, {0, 0, span, 1});
  };

  const auto [first, last] = StripsMeeting(area.y1, area.y2);
  for (std::size_t i = first; i < last; ++i) {
    const StripLayout& s = layout.strips[i];
    // A label and marker moved clear of a stamp go over the grating where they reach it.
    const auto label_and_marker = [&] {
      if (s.label_cell) text(layout.font, *s.label_cell, s.label);
      band.brush = Colour::Black;
      if (s.long_marker) rectangle(*s.long_marker);
    };
    if (!s.cleared) label_and_marker();
    pattern(i, s.grating, s.source_span);
    if (s.cleared) label_and_marker();
    band.brush = Colour::Black;
    rectangle(s.short_marker);
  }
  band.brush = Colour::Black;
  pattern(layout.strips.size(), layout.band, g.BandSpan);
  const Raster& stamp = CornerStamp();
  for (const Rect& at : layout.stamps)
    if (Meets({at.x1, at.y1, at.x1 + stamp.Width(), at.y1 + stamp.Height()}, area))
      band.Draw(at.x1 - area.x1, at.y1 - area.y1, stamp);
  // Solid black, also when no strip left the brush black.
  band.brush = Colour::Black;
  // Rules stand left to right, one width apart: those meeting the columns are found by halving.
  const auto rule = std::lower_bound(layout.rules.begin(), layout.rules.end(), area.x1,
                                     [](const Rect& r, std::int64_t x) { return r.x2 <= x; });
  for (auto r = rule; r != layout.rules.end() && r->x1 < area.x2; ++r) rectangle(*r);

  for (const TextLine& line : layout.text_lines) text(line.font ? *line.font : layout.font, line.cell, line.text);
  std::swap(made_, making_);
}

}  // namespace chart
