/*
 * Serves page rows by painting a band of whole rows with the PagePainter and reusing it until a
 * row outside it is asked for; RowsOfBand sizes the band from a byte budget.
 */
#include "drawing/painted_rows.h"

#include <algorithm>

namespace chart {
namespace {

// Rows whose packed bytes fit band_bytes, at least one and at most the page height; width 10000
// gives 1250 bytes a row, so 1 MiB holds 838 rows.
std::int64_t RowsOfBand(std::int64_t width, std::int64_t height, std::size_t band_bytes) {
  const std::uint64_t row_bytes = std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)) + 7) / 8);
  const std::uint64_t rows = std::max<std::uint64_t>(1, band_bytes / row_bytes);
  return static_cast<std::int64_t>(std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(std::max<std::int64_t>(height, 1))));
}

}  // namespace

// Width() and Height() read painter_, which is set before band_rows_ because it is declared first.
PaintedRows::PaintedRows(PagePainter& painter, std::size_t band_bytes)
    : painter_(painter), band_rows_(RowsOfBand(Width(), Height(), band_bytes)) {}

std::uint64_t PaintedRows::BandBytes(std::int64_t width, std::int64_t height, std::size_t band_bytes) {
  // Rows are padded to 64-bit words.
  return static_cast<std::uint64_t>(RowsOfBand(width, height, band_bytes)) *
         ((static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)) + 63) / 64 * 8);
}

const std::uint8_t* PaintedRows::Row(std::int64_t y) {
  if (y < first_ || y >= first_ + band_.Height()) {
    first_ = y;
    // Paint clips the area to the page, so the last band can hold fewer than band_rows_ rows.
    painter_.Paint(band_, {0, y, Width(), y + band_rows_});
  }
  return band_.Row(y - first_);
}

}  // namespace chart
