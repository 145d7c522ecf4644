// Where a job's outputs read the page from: a page drawn whole (the window's, which it shows), or
// bands painted from the layout as each output reads them, so that the job never holds its page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "drawing/chart_layout.h"
#include "drawing/page_painter.h"
#include "drawing/page_rows.h"
#include "drawing/raster.h"

namespace chart {

class PageSource {
public:
  // The page must outlive the source.
  explicit PageSource(const Raster& page);
  // The layout must outlive the source.
  explicit PageSource(const ChartLayout& layout);

  std::int64_t Width() const;
  std::int64_t Height() const;
  // The page's rows, read top to bottom. few: the reader looks at a few rows only (the strips'
  // middle rows, the lens view's samples), so bands are a row each.
  std::unique_ptr<PageRows> Rows(bool few = false);
  // The page turned a quarter turn clockwise, as the file holds it for lenses across the sheet.
  std::unique_ptr<PageRows> Turned();

  // The bytes that painting bands of a page of this size holds at once, at most: a band of rows
  // for the writer, or, turned, a band of columns and its turning.
  static std::uint64_t BandBytes(std::int64_t width, std::int64_t height, bool turned);

private:
  const Raster* page_ = nullptr;
  std::optional<PagePainter> painter_;
};

}  // namespace chart
