/*
 * Serves the job's outputs their page from one of two places: a finished Raster, read upright or
 * turned, or a PagePainter over the layout that paints bands as they are read. Exactly one of
 * page_ and painter_ is set, and every method branches on page_.
 */
#include "job/page_source.h"

#include <algorithm>

#include "drawing/painted_rows.h"
#include "files/turned_rows.h"

namespace chart {

PageSource::PageSource(const Raster& page) : page_(&page) {}

PageSource::PageSource(const ChartLayout& layout) { painter_.emplace(layout); }

std::int64_t PageSource::Width() const { return page_ ? page_->Width() : painter_->Layout().geometry.PageWidth; }

std::int64_t PageSource::Height() const { return page_ ? page_->Height() : painter_->Layout().geometry.PageHeight; }

std::unique_ptr<PageRows> PageSource::Rows(bool few) {
  if (page_) return std::make_unique<UprightRows>(*page_);
  // A band size of 1 replaces kBandBytes for few rows, so reading a handful of rows paints no more
  // than each of them.
  return std::make_unique<PaintedRows>(*painter_, few ? 1 : PaintedRows::kBandBytes);
}

std::unique_ptr<PageRows> PageSource::Turned() {
  if (page_) return std::make_unique<TurnedRows>(*page_);
  return std::make_unique<TurnedBands>(*painter_);
}

std::uint64_t PageSource::BandBytes(std::int64_t width, std::int64_t height, bool turned) {
  const std::uint64_t rows = PaintedRows::BandBytes(width, height);
  // A turned page holds either a band of rows or a band of columns for turning, so the larger of
  // the two bounds it.
  return turned ? std::max(rows, TurnedBands::BandBytes(height)) : rows;
}

}  // namespace chart
