// What the drawn page's gratings really carry: each strip's place on the page and the LPI that its
// black runs measure, against the LPI its label names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drawing/chart_layout.h"
#include "drawing/page_rows.h"
#include "drawing/raster.h"

namespace chart {

struct StripMeasure {
  std::int32_t index = 0;
  std::string label;           // the strip label, LpiText of lpi
  std::int64_t lpi = 0;        // nominal, LPI x 10000
  std::optional<RowSpan> rows; // the grating's rows on the page; none for a strip below the page
  double top_mm = 0;           // the strip's top edge on paper, millimetres from the top
  std::int64_t runs = 0;       // black runs the fit went through
  std::optional<double> measured_lpi;  // none when fewer than kMinMeasuredRuns runs were left
};

struct ChartMeasure {
  std::vector<StripMeasure> strips;
  std::optional<double> largest_difference;  // the largest |measured - nominal| in LPI
};

// A line through fewer runs says too little about the pitch.
constexpr std::int64_t kMinMeasuredRuns = 4;

// Strips listed at most: more than 300 m of paper, so only absurd strip counts are cut short.
constexpr std::int32_t kMaxListedStrips = 65536;

// Measures every strip of a page painted from the layout. On the middle row of each grating, the
// black runs between the strip's ends are fitted by least squares, centre against line number,
// and the LPI is the resolution across the lenses / slope. Runs that touch a strip end, or touch
// or lie beside anything the layout paints over the grating (inch rules, text cells, corner
// stamps, the reference band), are left out. Raises ChartError for a DPI of 0 or less either way
// and for a page of another size than the layout's. Each strip's middle row is read once, top to
// bottom.
ChartMeasure MeasureStrips(PageRows& page, const ChartLayout& layout);

}  // namespace chart
