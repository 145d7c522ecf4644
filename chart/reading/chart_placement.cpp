#include "reading/chart_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "reading/reading_errors.h"

namespace chart {
namespace {

// Cells a tenth of an inch square, each split 4 x 4 to weigh what covers it.
constexpr int kCellsPerInch = 10;
constexpr int kSplit = 4;

// What the layout puts in each cell: how dark it is printed, and how much of it is grating,
// whose look under the lenses no layout can tell.
struct Marks {
  std::int64_t columns = 0, rows = 0;
  double cell_width = 0, cell_height = 0;  // layout pixels
  std::vector<double> darkness, grating;
};

// How much of an element is ink, roughly: enough to tell labels and stamps from white paper.
double Ink(ElementKind kind) {
  switch (kind) {
    case ElementKind::Marker:
    case ElementKind::Rule: return 1.0;
    case ElementKind::Label:
    case ElementKind::Stamp: return 0.3;
    default: return 0.1;  // a text line's white cell with its text
  }
}

Marks MarksOf(const ChartLayout& layout) {
  Marks m;
  const ChartGeometry& g = layout.geometry;
  m.cell_width = static_cast<double>(layout.resolution.across) / kCellsPerInch;
  m.cell_height = static_cast<double>(layout.resolution.along) / kCellsPerInch;
  m.columns = static_cast<std::int64_t>(std::ceil(g.PageWidth / m.cell_width));
  m.rows = static_cast<std::int64_t>(std::ceil(g.PageHeight / m.cell_height));
  const std::int64_t fine_columns = m.columns * kSplit, fine_rows = m.rows * kSplit;
  const double fine_width = m.cell_width / kSplit, fine_height = m.cell_height / kSplit;
  std::vector<float> ink(static_cast<std::size_t>(fine_columns * fine_rows), 0.0f);
  std::vector<std::uint8_t> grating(ink.size(), 0);
  // Painted in the layout's order, so what is painted later covers what lies beneath.
  for (const LayoutElement& e : LayoutElements(layout)) {
    const bool is_grating = e.kind == ElementKind::Strip || e.kind == ElementKind::Band;
    const auto span = [](double from, double to, double size, std::int64_t count) {
      const std::int64_t first = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(from / size)), 0, count);
      const std::int64_t end = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(to / size)), 0, count);
      return std::pair{first, end};
    };
    if (e.rect.x2 <= e.rect.x1 || e.rect.y2 <= e.rect.y1) continue;
    const auto [x0, x1] = span(e.rect.x1, e.rect.x2, fine_width, fine_columns);
    const auto [y0, y1] = span(e.rect.y1, e.rect.y2, fine_height, fine_rows);
    for (std::int64_t y = y0; y < y1; ++y) {
      for (std::int64_t x = x0; x < x1; ++x) {
        // A thin element (a rule, a marker) inks only its share of the fine cell.
        const double cover = (std::min<double>(e.rect.x2, (x + 1) * fine_width) - std::max<double>(e.rect.x1, x * fine_width)) /
                             fine_width *
                             (std::min<double>(e.rect.y2, (y + 1) * fine_height) - std::max<double>(e.rect.y1, y * fine_height)) /
                             fine_height;
        const std::size_t i = static_cast<std::size_t>(y * fine_columns + x);
        if (is_grating && cover > 0.5) {
          grating[i] = 1;
          ink[i] = 0;
        } else if (!is_grating) {
          ink[i] = static_cast<float>(std::min(1.0, ink[i] * (1 - cover) + Ink(e.kind) * cover));
          if (cover > 0.5) grating[i] = 0;
        }
      }
    }
  }
  m.darkness.assign(static_cast<std::size_t>(m.columns * m.rows), 0);
  m.grating.assign(m.darkness.size(), 0);
  for (std::int64_t y = 0; y < fine_rows; ++y)
    for (std::int64_t x = 0; x < fine_columns; ++x) {
      const std::size_t fine = static_cast<std::size_t>(y * fine_columns + x);
      const std::size_t cell = static_cast<std::size_t>((y / kSplit) * m.columns + x / kSplit);
      m.darkness[cell] += ink[fine] / (kSplit * kSplit);
      m.grating[cell] += grating[fine] / double{kSplit * kSplit};
    }
  return m;
}

// The correlation of the layout's marks with the photo's darkness, cell by cell, outside the
// gratings.
double Match(const GreyPhoto& photo, const Marks& m, const Homography& to_photo) {
  double n = 0, st = 0, sp = 0, stt = 0, spp = 0, stp = 0;
  for (std::int64_t row = 0; row < m.rows; ++row)
    for (std::int64_t column = 0; column < m.columns; ++column) {
      const std::size_t c = static_cast<std::size_t>(row * m.columns + column);
      if (m.grating[c] > 0.1) continue;
      double dark = 0;
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          const PlanePoint p = to_photo.Apply({(column + (i + 0.5) / 3) * m.cell_width, (row + (j + 0.5) / 3) * m.cell_height});
          dark -= photo.Sample(p.x, p.y) / 9;
        }
      const double t = m.darkness[c];
      n += 1, st += t, sp += dark, stt += t * t, spp += dark * dark, stp += t * dark;
    }
  if (n < 10) return 0;
  const double vt = stt - st * st / n, vp = spp - sp * sp / n;
  if (vt <= 0 || vp <= 0) return 0;
  return (stp - st * sp / n) / std::sqrt(vt * vp);
}

}  // namespace

ChartPlacement PlaceChart(const GreyPhoto& photo, const ChartLayout& layout, const std::array<PlanePoint, 4>& outline) {
  const Marks marks = MarksOf(layout);
  const double w = static_cast<double>(layout.geometry.PageWidth), h = static_cast<double>(layout.geometry.PageHeight);
  const std::array<PlanePoint, 4> page{PlanePoint{0, 0}, {w, 0}, {w, h}, {0, h}};
  ChartPlacement best;
  best.match = -2;
  for (int turn = 0; turn < 4; ++turn) {
    std::array<PlanePoint, 4> corners;
    for (int i = 0; i < 4; ++i) corners[i] = outline[(i + turn) % 4];
    const Homography to_photo = Homography::Through(page, corners);
    if (!to_photo.Valid()) continue;
    const double match = Match(photo, marks, to_photo);
    if (match > best.match) best = {to_photo, corners, match};
  }
  if (best.match < 0.2)
    throw ReadingError("The chart's labels and marks are not where its layout puts them",
                       ReadingError::Kind::ChartNotFound);
  return best;
}

}  // namespace chart
