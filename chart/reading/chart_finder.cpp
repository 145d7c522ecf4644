#include "reading/chart_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "reading/reading_errors.h"

namespace chart {
namespace {

// The photo shrunk so its longer side is about 1000 pixels: plenty to outline a page, and cheap.
struct Thumbnail {
  std::int64_t width = 0, height = 0, scale = 1;
  std::vector<float> pixels;
  float At(std::int64_t x, std::int64_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Thumbnail Shrink(const GreyPhoto& photo) {
  Thumbnail t;
  t.scale = std::max<std::int64_t>(1, (std::max(photo.width, photo.height) + 999) / 1000);
  t.width = photo.width / t.scale;
  t.height = photo.height / t.scale;
  t.pixels.assign(static_cast<std::size_t>(t.width * t.height), 0.0f);
  const float cell = static_cast<float>(t.scale * t.scale);
  for (std::int64_t y = 0; y < t.height * t.scale; ++y) {
    const std::uint8_t* row = photo.pixels.data() + y * photo.width;
    float* out = t.pixels.data() + (y / t.scale) * t.width;
    for (std::int64_t x = 0; x < t.width * t.scale; ++x) out[x / t.scale] += row[x];
  }
  for (float& p : t.pixels) p /= cell;
  return t;
}

// The level that best splits the pixels into two groups (Otsu's).
float SplitLevel(const Thumbnail& t) {
  std::array<double, 256> histogram{};
  for (float p : t.pixels) histogram[static_cast<std::size_t>(std::clamp(p, 0.0f, 255.0f))] += 1;
  const double total = static_cast<double>(t.pixels.size());
  double sum = 0;
  for (int i = 0; i < 256; ++i) sum += i * histogram[i];
  double below = 0, below_sum = 0, best = -1;
  int level = 128;
  for (int i = 0; i < 256; ++i) {
    below += histogram[i];
    below_sum += i * histogram[i];
    if (below == 0 || below == total) continue;
    const double m0 = below_sum / below, m1 = (sum - below_sum) / (total - below);
    const double between = below * (total - below) * (m0 - m1) * (m0 - m1);
    if (between > best) best = between, level = i;
  }
  return static_cast<float>(level) + 0.5f;
}

// 1 where a pixel belongs to the ground: dark and reached from the photo's edges through dark
// pixels. Dark parts of the chart (its black bands) stay 0 unless they touch that ground.
std::vector<std::uint8_t> Ground(const Thumbnail& t, float level) {
  std::vector<std::uint8_t> ground(t.pixels.size(), 0);
  std::vector<std::int64_t> queue;
  const auto visit = [&](std::int64_t x, std::int64_t y) {
    const std::size_t i = static_cast<std::size_t>(y * t.width + x);
    if (ground[i] || t.pixels[i] >= level) return;
    ground[i] = 1;
    queue.push_back(static_cast<std::int64_t>(i));
  };
  for (std::int64_t x = 0; x < t.width; ++x) visit(x, 0), visit(x, t.height - 1);
  for (std::int64_t y = 0; y < t.height; ++y) visit(0, y), visit(t.width - 1, y);
  while (!queue.empty()) {
    const std::int64_t i = queue.back();
    queue.pop_back();
    const std::int64_t x = i % t.width, y = i / t.width;
    if (x > 0) visit(x - 1, y);
    if (x + 1 < t.width) visit(x + 1, y);
    if (y > 0) visit(x, y - 1);
    if (y + 1 < t.height) visit(x, y + 1);
  }
  return ground;
}

// The largest region that is not ground, as each of its rows' leftmost and rightmost pixel
// edges, and its pixel count. The inch rules and black bands that run to the page's edge join the
// ground and cut the page into pieces: pieces within a few pixels of each other count as one.
struct Region {
  std::vector<PlanePoint> ends;
  std::int64_t area = 0;
};

constexpr std::int64_t kBridge = 3;  // pixels of ground that still join two pieces

// The pixels within kBridge of one that is not ground, along both axes.
std::vector<std::uint8_t> Near(const Thumbnail& t, const std::vector<std::uint8_t>& ground) {
  std::vector<std::uint8_t> across(ground.size(), 0), both(ground.size(), 0);
  const auto index = [&](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * t.width + x); };
  for (std::int64_t y = 0; y < t.height; ++y) {
    std::int64_t last = -kBridge - 1;  // the last column that is not ground
    for (std::int64_t x = 0; x < t.width; ++x) {
      if (!ground[index(x, y)]) last = x;
      across[index(x, y)] = x - last <= kBridge;
    }
    last = t.width + kBridge + 1;
    for (std::int64_t x = t.width - 1; x >= 0; --x) {
      if (!ground[index(x, y)]) last = x;
      across[index(x, y)] |= last - x <= kBridge;
    }
  }
  for (std::int64_t x = 0; x < t.width; ++x) {
    std::int64_t last = -kBridge - 1;
    for (std::int64_t y = 0; y < t.height; ++y) {
      if (across[index(x, y)]) last = y;
      both[index(x, y)] = y - last <= kBridge;
    }
    last = t.height + kBridge + 1;
    for (std::int64_t y = t.height - 1; y >= 0; --y) {
      if (across[index(x, y)]) last = y;
      both[index(x, y)] |= last - y <= kBridge;
    }
  }
  return both;
}

Region LargestRegion(const Thumbnail& t, const std::vector<std::uint8_t>& ground) {
  const std::vector<std::uint8_t> near = Near(t, ground);
  std::vector<std::int32_t> label(ground.size(), 0);
  std::vector<std::int64_t> queue;
  std::int32_t best = 0, next = 0;
  std::int64_t best_area = 0;
  for (std::size_t start = 0; start < ground.size(); ++start) {
    if (!near[start] || label[start]) continue;
    label[start] = ++next;
    queue.assign(1, static_cast<std::int64_t>(start));
    std::int64_t area = 0;
    while (!queue.empty()) {
      const std::int64_t i = queue.back();
      queue.pop_back();
      area += !ground[static_cast<std::size_t>(i)];
      const std::int64_t x = i % t.width, y = i / t.width;
      const auto visit = [&](std::int64_t j) {
        if (near[static_cast<std::size_t>(j)] && !label[static_cast<std::size_t>(j)]) {
          label[static_cast<std::size_t>(j)] = next;
          queue.push_back(j);
        }
      };
      if (x > 0) visit(i - 1);
      if (x + 1 < t.width) visit(i + 1);
      if (y > 0) visit(i - t.width);
      if (y + 1 < t.height) visit(i + t.width);
    }
    if (area > best_area) best_area = area, best = next;
  }
  Region region;
  region.area = best_area;
  for (std::int64_t y = 0; y < t.height && best; ++y) {
    std::int64_t first = -1, last = -1;
    for (std::int64_t x = 0; x < t.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * t.width + x);
      if (label[i] != best || ground[i]) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    // The region's outer edges: half a pixel out from the extreme pixels' centres.
    region.ends.push_back({static_cast<double>(first), y + 0.5});
    region.ends.push_back({last + 1.0, y + 0.5});
  }
  return region;
}

double Cross(PlanePoint o, PlanePoint a, PlanePoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull, clockwise as seen (y grows downwards), by the monotone chain.
std::vector<PlanePoint> Hull(std::vector<PlanePoint> points) {
  std::sort(points.begin(), points.end(), [](PlanePoint a, PlanePoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<PlanePoint> hull(2 * points.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k > 0 ? k - 1 : 0);
  return hull;
}

double Area(const std::vector<PlanePoint>& polygon) {
  double twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const PlanePoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2;
}

// The hull cut down to four corners, each time dropping the corner whose loss costs least area.
std::vector<PlanePoint> FourCorners(std::vector<PlanePoint> polygon) {
  while (polygon.size() > 4) {
    std::size_t weakest = 0;
    double least = INFINITY;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const PlanePoint a = polygon[(i + polygon.size() - 1) % polygon.size()], b = polygon[i],
                       c = polygon[(i + 1) % polygon.size()];
      const double loss = std::abs(Cross(a, b, c));
      if (loss < least) least = loss, weakest = i;
    }
    polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(weakest));
  }
  return polygon;
}

[[noreturn]] void NotFound() {
  throw ReadingError("No chart found in the photo", ReadingError::Kind::ChartNotFound);
}

}  // namespace

std::array<PlanePoint, 4> FindPageOutline(const GreyPhoto& photo) {
  const Thumbnail t = Shrink(photo);
  const Region region = LargestRegion(t, Ground(t, SplitLevel(t)));
  // A page takes a fair part of the photo.
  if (region.area < t.width * t.height / 20) NotFound();
  // A page is a quadrilateral, nearly all of its hull, and mostly light within it (its dark
  // bands that reach its edges are taken for ground).
  const std::vector<PlanePoint> hull = Hull(region.ends);
  const std::vector<PlanePoint> corners = FourCorners(hull);
  if (corners.size() != 4 || Area(corners) < 0.9 * Area(hull) || static_cast<double>(region.area) < 0.4 * Area(hull))
    NotFound();
  std::array<PlanePoint, 4> outline;
  const double s = static_cast<double>(t.scale);
  for (std::size_t i = 0; i < 4; ++i) outline[i] = {corners[i].x * s, corners[i].y * s};
  return outline;
}

std::array<PlanePoint, 4> Clockwise(std::array<PlanePoint, 4> corners) {
  PlanePoint centre;
  for (const PlanePoint& p : corners) centre.x += p.x / 4, centre.y += p.y / 4;
  // With y growing downwards, a rising angle goes clockwise as seen.
  std::sort(corners.begin(), corners.end(), [&](PlanePoint a, PlanePoint b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });
  for (std::size_t i = 0; i < 4; ++i)
    if (Cross(corners[i], corners[(i + 1) % 4], corners[(i + 2) % 4]) <= 0)
      throw ReadingError("The four corners given make no quadrilateral", ReadingError::Kind::BadCorners);
  return corners;
}

}  // namespace chart
