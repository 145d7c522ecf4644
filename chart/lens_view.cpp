/*
 * Pictures what lenses at view_lpi show from several evenly spaced viewing angles, each view a
 * grey image at preview size, laid side by side with gaps. LensViewSizeFor checks the DPI and view
 * count and bounds the bytes. MakeLensView samples a few page rows for each picture row. For each
 * view, LensRow sums the part of each picture column that is covered by lenses showing white, and
 * this becomes a grey.
 */
#include "lens_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "errors.h"
#include "number_text.h"
#include "preview.h"

namespace chart {
namespace {

constexpr int kMaxViews = 1024;

// The page rows that picture row r looks at: up to kLensViewRowsPerPixel rows spread evenly
// through its block; where the picture is taller than the page, page rows repeat.
std::vector<std::int64_t> SampledRows(std::int64_t r, std::int64_t page_rows, std::int64_t picture_rows) {
  // The 128-bit value keeps r * page_rows from wrapping on huge pages.
  const __int128 rows = page_rows;
  const std::int64_t from = static_cast<std::int64_t>(r * rows / picture_rows);
  // from + 1 keeps at least one row when the picture is taller than the page. For example, with
  // page_rows 3, picture_rows 6 and r 2, from is 1, the division gives 1, and to becomes 2.
  const std::int64_t to = std::max(static_cast<std::int64_t>((r + 1) * rows / picture_rows), from + 1);
  const std::int64_t count = std::min(to - from, kLensViewRowsPerPixel);
  std::vector<std::int64_t> sampled(static_cast<std::size_t>(count));
  // Takes the middle of each of count equal slices of [from, to).
  for (std::int64_t j = 0; j < count; ++j) sampled[j] = from + (2 * j + 1) * (to - from) / (2 * count);
  return sampled;
}

// Adds to white[o], for every picture column o of one view, how much of its block (in page
// columns) the lenses cover that show white paper on page row y in view a.
class LensRow {
public:
  // block_ is the page columns per picture column, and lenses_ rounds up so that a partial last
  // lens counts.
  LensRow(const Raster& page, double pitch, std::int64_t view_width)
      : page_(page), pitch_(pitch), block_(static_cast<double>(page.Width()) / static_cast<double>(view_width)),
        lenses_(static_cast<std::int64_t>(std::ceil(static_cast<double>(page.Width()) / pitch))) {}

  void Add(std::int64_t y, double phase, std::vector<double>& white) const {
    const double page_width = static_cast<double>(page_.Width());
    const std::int64_t last_column = static_cast<std::int64_t>(white.size()) - 1;
    std::int64_t o = 0;
    for (std::int64_t k = 0; k < lenses_; ++k) {
      // With pitch 4 and phase 0.375, lens 2 shows page column floor(2.375 * 4) = 9.
      const auto shown = static_cast<std::int64_t>(std::floor((static_cast<double>(k) + phase) * pitch_));
      if (shown < page_.Width() && page_.Pixel(shown, y) == Colour::Black) continue;
      const double left = static_cast<double>(k) * pitch_;
      const double right = std::min(left + pitch_, page_width);
      while (o < last_column && (static_cast<double>(o) + 1) * block_ <= left) ++o;
      for (std::int64_t c = o; c <= last_column && static_cast<double>(c) * block_ < right; ++c) {
        // This is the overlap of the lens span with block c. With block 2.5 and a lens over [4,
        // 8), blocks 1, 2 and 3 get 1, 2.5 and 0.5.
        const double overlap = std::min(right, (static_cast<double>(c) + 1) * block_) -
                               std::max(left, static_cast<double>(c) * block_);
        if (overlap > 0) white[c] += overlap;
      }
    }
  }

  double Block() const { return block_; }

private:
  const Raster& page_;
  double pitch_, block_;
  std::int64_t lenses_;
};

std::uint8_t Grey(double white, double whole) {
  // The clamp absorbs rounding past 0 or 255.
  return static_cast<std::uint8_t>(std::clamp(std::lround(255 * white / whole), 0L, 255L));
}

double LensPitch(std::int32_t dpi, Extended view_lpi) {
  // The negated test also refuses NaN, and non-finite values are left out of the message.
  if (!(view_lpi > 0) || !std::isfinite(view_lpi))
    throw ChartError("The lens LPI must be a positive number" +
                     (std::isfinite(view_lpi) ? ", not " + DecimalText(view_lpi) : std::string()));
  const Extended pitch = static_cast<Extended>(dpi) / view_lpi;
  // For example, 300 DPI at 600 LPI gives a pitch of 0.5, which is refused.
  if (pitch < 1)
    throw ChartError("Lenses of " + DecimalText(view_lpi) + " LPI are narrower than a pixel at " +
                     IntegerText(dpi) + " DPI");
  return static_cast<double>(pitch);
}

}  // namespace

LensViewSize LensViewSizeFor(std::int64_t page_width, std::int64_t page_height, std::int32_t dpi, int views) {
  if (dpi <= 0) throw ChartError("The lens view needs a DPI above 0, not " + IntegerText(dpi));
  if (views < 1 || views > kMaxViews)
    throw ChartError("The lens view shows 1 to " + IntegerText(kMaxViews) + " viewing angles, not " +
                     IntegerText(views));
  const PreviewSize one = PreviewSizeFor(page_width, page_height, dpi);
  LensViewSize size{one.width, 0, one.height};
  // The combined width stays 0 here, which MakeLensView takes as no picture.
  if (one.width == 0 || one.height == 0) return size;
  std::uint64_t width = 0, bytes = 0;
  // The width is views * one.width plus the gaps between views, and bytes is width * height.
  const bool overflow =
      __builtin_mul_overflow(static_cast<std::uint64_t>(one.width), static_cast<std::uint64_t>(views), &width) ||
      __builtin_add_overflow(width, static_cast<std::uint64_t>(kLensViewGap * (views - 1)), &width) ||
      __builtin_mul_overflow(width, static_cast<std::uint64_t>(one.height), &bytes);
  if (overflow || bytes > kLensViewMaxBytes)
    throw ChartError("The lens view of a " + IntegerText(page_width) + " x " + IntegerText(page_height) +
                     " page at " + IntegerText(dpi) + " DPI would be too large to make");
  size.width = static_cast<std::int64_t>(width);
  return size;
}

GreyImage MakeLensView(const Raster& page, std::int32_t dpi, Extended view_lpi, int views) {
  const LensViewSize size = LensViewSizeFor(page.Width(), page.Height(), dpi, views);
  // LensRow is built before the empty check, so a bad lens LPI throws even when there is no
  // picture. The max keeps block_ finite.
  const LensRow lenses(page, LensPitch(dpi, view_lpi), std::max<std::int64_t>(size.view_width, 1));
  GreyImage image;
  if (size.width == 0) return image;
  image.width = size.width;
  image.height = size.height;
  // Gap columns keep this grey, since only view columns are written.
  image.pixels.assign(static_cast<std::size_t>(size.width * size.height), kLensViewGapGrey);

  std::vector<std::vector<double>> white(views, std::vector<double>(size.view_width));
  for (std::int64_t r = 0; r < size.height; ++r) {
    const std::vector<std::int64_t> rows = SampledRows(r, page.Height(), size.height);
    for (int a = 0; a < views; ++a) {
      std::fill(white[a].begin(), white[a].end(), 0.0);
      // With 4 views, the phases are 0.125, 0.375, 0.625 and 0.875.
      const double phase = (a + 0.5) / views;
      for (std::int64_t y : rows) lenses.Add(y, phase, white[a]);
      std::uint8_t* out = image.pixels.data() + r * size.width + a * (size.view_width + kLensViewGap);
      // Lens spans tile the page, so each sampled row adds at most one block per column, and whole
      // is full white.
      const double whole = lenses.Block() * static_cast<double>(rows.size());
      for (std::int64_t c = 0; c < size.view_width; ++c) out[c] = Grey(white[a][c], whole);
    }
  }
  return image;
}

}  // namespace chart
