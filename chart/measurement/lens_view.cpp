#include "measurement/lens_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "drawing/preview.h"
#include "parameters/errors.h"
#include "parameters/number_text.h"

namespace chart {
namespace {

constexpr int kMaxViews = 1024;

// The page rows that picture row r looks at: up to kLensViewRowsPerPixel rows spread evenly
// through its block; where the picture is taller than the page, page rows repeat.
std::vector<std::int64_t> SampledRows(std::int64_t r, std::int64_t page_rows, std::int64_t picture_rows) {
  const __int128 rows = page_rows;
  const std::int64_t from = static_cast<std::int64_t>(r * rows / picture_rows);
  const std::int64_t to = std::max(static_cast<std::int64_t>((r + 1) * rows / picture_rows), from + 1);
  const std::int64_t count = std::min(to - from, kLensViewRowsPerPixel);
  std::vector<std::int64_t> sampled(static_cast<std::size_t>(count));
  for (std::int64_t j = 0; j < count; ++j) sampled[j] = from + (2 * j + 1) * (to - from) / (2 * count);
  return sampled;
}

// What one view's lenses take from any page row: lens k shows page column `column` over `width`
// page columns of picture column `picture_column`. The same for every row, so worked out once.
struct Tap {
  std::int64_t column;
  std::int64_t picture_column;
  double width;
};

std::vector<Tap> LensTaps(std::int64_t page_width, double pitch, double phase, std::int64_t view_width) {
  const double block = static_cast<double>(page_width) / static_cast<double>(view_width);
  const auto lenses = static_cast<std::int64_t>(std::ceil(static_cast<double>(page_width) / pitch));
  std::vector<Tap> taps;
  std::int64_t o = 0;
  for (std::int64_t k = 0; k < lenses; ++k) {
    const auto shown = static_cast<std::int64_t>(std::floor((static_cast<double>(k) + phase) * pitch));
    if (shown >= page_width) continue;  // past the page's edge: paper white, which adds nothing
    const double left = static_cast<double>(k) * pitch;
    const double right = std::min(left + pitch, static_cast<double>(page_width));
    while (o < view_width - 1 && (static_cast<double>(o) + 1) * block <= left) ++o;
    for (std::int64_t c = o; c < view_width && static_cast<double>(c) * block < right; ++c) {
      const double overlap = std::min(right, (static_cast<double>(c) + 1) * block) -
                             std::max(left, static_cast<double>(c) * block);
      if (overlap > 0) taps.push_back({shown, c, overlap});
    }
  }
  return taps;
}

// Black covers of every block what the lenses that show black cover of it; the rest is white.
void AddBlack(const Raster& page, std::int64_t y, const std::vector<Tap>& taps, std::vector<double>& black) {
  const std::uint8_t* row = page.Row(y);
  for (const Tap& t : taps) {
    const bool is_black = ((row[t.column >> 3] >> (7 - (t.column & 7))) & 1) == 0;
    black[t.picture_column] += is_black ? t.width : 0.0;
  }
}

std::uint8_t Grey(double white, double whole) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(255 * white / whole), 0L, 255L));
}

// The lens pitch in page pixels. A lens must be at least a pixel wide to show one, and, where there
// is a picture, no wider than the page: past that a lens shows a column far beyond the page's edge,
// and its pixel index no longer fits 64 bits. The comparison is made in extended precision, where
// dpi / view_lpi cannot wrap: for the tiniest LPI it is an infinity, which is refused too.
double LensPitch(std::int32_t dpi, Extended view_lpi, std::int64_t page_width, bool picture) {
  if (!(view_lpi > 0) || !std::isfinite(view_lpi))
    throw ChartError("The lens LPI must be a positive number" +
                     (std::isfinite(view_lpi) ? ", not " + DecimalText(view_lpi) : std::string()),
                     ChartError::Kind::ViewLpi);
  const Extended pitch = static_cast<Extended>(dpi) / view_lpi;
  if (pitch < 1)
    throw ChartError("Lenses of " + DecimalText(view_lpi) + " LPI are narrower than a pixel at " +
                     IntegerText(dpi) + " DPI", ChartError::Kind::ViewLpi);
  if (picture && pitch > static_cast<Extended>(page_width))
    throw ChartError("Lenses of " + DecimalText(view_lpi) + " LPI are wider than the page (" +
                     IntegerText(page_width) + " pixels at " + IntegerText(dpi) + " DPI)",
                     ChartError::Kind::ViewLpi);
  return static_cast<double>(pitch);
}

}  // namespace

LensViewSize LensViewSizeFor(std::int64_t page_width, std::int64_t page_height, std::int32_t dpi, int views) {
  if (dpi <= 0) throw ChartError("The lens view needs a DPI above 0, not " + IntegerText(dpi), ChartError::Kind::BadDpi);
  if (views < 1 || views > kMaxViews)
    throw ChartError("The lens view shows 1 to " + IntegerText(kMaxViews) + " viewing angles, not " +
                     IntegerText(views));
  const PreviewSize one = PreviewSizeFor(page_width, page_height, dpi);
  LensViewSize size{one.width, 0, one.height};
  if (one.width == 0 || one.height == 0) return size;
  std::uint64_t width = 0, bytes = 0;
  const bool overflow =
      __builtin_mul_overflow(static_cast<std::uint64_t>(one.width), static_cast<std::uint64_t>(views), &width) ||
      __builtin_add_overflow(width, static_cast<std::uint64_t>(kLensViewGap * (views - 1)), &width) ||
      __builtin_mul_overflow(width, static_cast<std::uint64_t>(one.height), &bytes);
  if (overflow || bytes > kLensViewMaxBytes)
    throw ChartError("The lens view of a " + IntegerText(page_width) + " x " + IntegerText(page_height) +
                     " page at " + IntegerText(dpi) + " DPI would be too large to make",
                     ChartError::Kind::ViewTooLarge);
  size.width = static_cast<std::int64_t>(width);
  return size;
}

LensViewSize CheckLensView(std::int64_t page_width, std::int64_t page_height, std::int32_t dpi, Extended view_lpi,
                           int views) {
  const LensViewSize size = LensViewSizeFor(page_width, page_height, dpi, views);
  LensPitch(dpi, view_lpi, page_width, size.width > 0);
  return size;
}

GreyImage MakeLensView(const Raster& page, std::int32_t dpi, Extended view_lpi, int views) {
  const LensViewSize size = CheckLensView(page.Width(), page.Height(), dpi, view_lpi, views);
  const double pitch = LensPitch(dpi, view_lpi, page.Width(), size.width > 0);
  GreyImage image;
  if (size.width == 0) return image;
  image.width = size.width;
  image.height = size.height;
  image.pixels.assign(static_cast<std::size_t>(size.width * size.height), kLensViewGapGrey);

  std::vector<std::vector<Tap>> taps;
  for (int a = 0; a < views; ++a) taps.push_back(LensTaps(page.Width(), pitch, (a + 0.5) / views, size.view_width));
  const double block = static_cast<double>(page.Width()) / static_cast<double>(size.view_width);
  std::vector<double> black(static_cast<std::size_t>(size.view_width));
  for (std::int64_t r = 0; r < size.height; ++r) {
    const std::vector<std::int64_t> rows = SampledRows(r, page.Height(), size.height);
    const double whole = block * static_cast<double>(rows.size());
    for (int a = 0; a < views; ++a) {
      std::fill(black.begin(), black.end(), 0.0);
      for (std::int64_t y : rows) AddBlack(page, y, taps[a], black);
      std::uint8_t* out = image.pixels.data() + r * size.width + a * (size.view_width + kLensViewGap);
      for (std::int64_t c = 0; c < size.view_width; ++c) out[c] = Grey(whole - black[c], whole);
    }
  }
  return image;
}

}  // namespace chart
