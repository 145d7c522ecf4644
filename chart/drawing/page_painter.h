// Any rectangle of the chart page painted from its layout alone: a band of rows for a writer, a
// band of columns to be turned, a single row to be measured. A band is byte for byte the same
// pixels as that part of the whole page, so a page never has to be held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "drawing/chart_layout.h"
#include "drawing/raster.h"

namespace chart {

class PagePainter {
public:
  // Keeps a reference to layout, which must outlive the painter.
  explicit PagePainter(const ChartLayout& layout);

  // Sizes band to area (clipped to the page) and paints the page's pixels there: band pixel
  // (x, y) is page pixel (area.x1 + x, area.y1 + y). Elements that miss the area are skipped.
  void Paint(Raster& band, const Rect& area);

  const ChartLayout& Layout() const { return layout_; }

private:
  // The strips that can meet rows [y1, y2): found by halving, so that a band costs what meets it,
  // not a look at every strip of a page with hundreds of thousands.
  std::pair<std::size_t, std::size_t> StripsMeeting(std::int64_t y1, std::int64_t y2) const;

  // The pattern of strip `strip` (the layout's band: the strip count) stretched onto a band's
  // row, kept from the last band where it was made for the same columns: bands of one row, as
  // the measurement and the lens view read, would otherwise cost a stretch of the pattern a row.
  const StretchedRow& PatternRow(std::size_t strip, const Raster& band, const Rect& area, const Rect& r,
                                 std::int64_t span);

  struct MadeRow {
    std::size_t strip;
    std::int64_t x1, x2;  // the area's columns it was made for
    StretchedRow row;
  };

  const ChartLayout& layout_;
  Raster master_;
  // The pattern rows of the strips of the last band painted, and those made for this one.
  std::vector<MadeRow> made_, making_;
  // Over strips 0..i, the lowest row any element of theirs reaches (exclusive); over strips i..,
  // the highest row any starts at. Both grow with i.
  std::vector<std::int64_t> reach_below_, reach_above_;
};

}  // namespace chart
