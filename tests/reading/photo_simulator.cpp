#include "photo_simulator.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace sim {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kPaper = 0.86, kInk = 0.05, kSheetMargin = 1.0;  // inches past the print

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a) { return (1 / std::sqrt(Dot(a, a))) * a; }

// The world in inches: the print on the plane z = 0 from its top left corner, x to its right,
// y down it, z towards the camera.
struct Rig {
  V3 eye, forward, right, down;
  double focal = 0;  // pixels
};

Rig RigOf(const Print& print, const Camera& c) {
  const double w = print.WidthInches(), h = print.HeightInches(), d = c.distance_cm / 2.54;
  const double tilt = c.off_centre_deg * kPi / 180, azimuth = c.azimuth_deg * kPi / 180, roll = c.roll_deg * kPi / 180;
  const V3 centre{w / 2, h / 2, 0};
  Rig rig;
  rig.eye = centre + d * V3{std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt)};
  rig.forward = Unit(centre - rig.eye);
  const V3 x{1, 0, 0};
  const V3 right = Unit(x - Dot(x, rig.forward) * rig.forward), down = Cross(right, rig.forward);
  rig.right = std::cos(roll) * right + std::sin(roll) * down;
  rig.down = std::cos(roll) * down - std::sin(roll) * right;
  rig.focal = c.fill * std::min(c.width, c.height) * d / std::max(w, h);
  return rig;
}

// The lens sheet's surface: cylinders of radius r side by side, their vertices at z = t.
struct Lenses {
  double pitch, t, r, index, start;
  bool along_y;
  double turn;  // radians

  static Lenses Of(const Sheet& s) {
    if (s.lpi <= 0) return {INFINITY, 0, 0, 1, 0, true, 0};  // no sheet: every ray meets the print straight
    const double pitch = 1 / s.lpi, t = s.thickness_mm / 25.4;
    // Focused on the print: the sheet's thickness is the lenses' focal length in it.
    const double r = t * (s.index - 1) / s.index;
    if (r < pitch / 2) throw std::invalid_argument("a sheet this thin cannot focus lenses this wide");
    return {pitch, t, r, s.index, s.offset * pitch, s.lenses_along_y, s.turn_deg * kPi / 180};
  }
};

// Where a ray from eye along dir meets the print through the lenses, in print inches.
std::pair<double, double> Trace(const Lenses& l, V3 eye, V3 dir, const Print& print) {
  // The coordinate across the lenses (a) and along them (b).
  const double ea = l.along_y ? eye.x : eye.y, da = l.along_y ? dir.x : dir.y;
  const double eb = l.along_y ? eye.y : eye.x, db = l.along_y ? dir.y : dir.x;
  const double top = (eye.z - l.t) / -dir.z;  // the ray meets the vertices' plane
  const double a_top = ea + top * da, b_top = eb + top * db;
  const bool on_sheet = a_top > -kSheetMargin && b_top > -kSheetMargin &&
                        a_top < (l.along_y ? print.WidthInches() : print.HeightInches()) + kSheetMargin &&
                        b_top < (l.along_y ? print.HeightInches() : print.WidthInches()) + kSheetMargin;
  if (!on_sheet || !std::isfinite(l.pitch)) {
    const double flat = eye.z / -dir.z;
    return {eye.x + flat * dir.x, eye.y + flat * dir.y};
  }
  const double centre_z = l.t - l.r, edge_z = centre_z + std::sqrt(l.r * l.r - l.pitch * l.pitch / 4);
  const long k0 = static_cast<long>(std::floor((a_top - l.start) / l.pitch));
  double best = INFINITY, centre_a = 0;
  for (long k = k0 - 1; k <= k0 + 1; ++k) {
    const double ca = l.start + (k + 0.5) * l.pitch;
    const double pa = ea - ca, pz = eye.z - centre_z;
    const double qa = da * da + dir.z * dir.z, qb = 2 * (da * pa + dir.z * pz), qc = pa * pa + pz * pz - l.r * l.r;
    const double disc = qb * qb - 4 * qa * qc;
    if (disc < 0) continue;
    const double lambda = (-qb - std::sqrt(disc)) / (2 * qa);
    const double a = ea + lambda * da, z = eye.z + lambda * dir.z;
    if (lambda > 0 && lambda < best && std::abs(a - ca) <= l.pitch / 2 && z >= edge_z) best = lambda, centre_a = ca;
  }
  if (!std::isfinite(best)) best = top, centre_a = a_top;  // between lenses: take the flat top
  const V3 hit = eye + best * dir;
  const double ha = l.along_y ? hit.x : hit.y;
  // The surface's normal, outwards, and Snell's law into the sheet.
  V3 normal = l.along_y ? V3{ha - centre_a, 0, hit.z - centre_z} : V3{0, ha - centre_a, hit.z - centre_z};
  normal = Unit(normal);
  const double eta = 1 / l.index, cosi = -Dot(normal, dir);
  const double k = 1 - eta * eta * (1 - cosi * cosi);
  const V3 inside = eta * dir + (eta * cosi - std::sqrt(std::max(0.0, k))) * normal;
  const double down = hit.z / -inside.z;
  (void)eb, (void)db, (void)b_top;
  return {hit.x + down * inside.x, hit.y + down * inside.y};
}

// The same through a sheet turned by l.turn about the print's centre: the ray taken into the
// sheet's frame, traced, and its place on the print turned back.
std::pair<double, double> TraceTurned(const Lenses& l, V3 eye, V3 dir, const Print& print) {
  if (l.turn == 0) return Trace(l, eye, dir, print);
  const double cx = print.WidthInches() / 2, cy = print.HeightInches() / 2, c = std::cos(l.turn), s = std::sin(l.turn);
  const auto into = [&](V3 v, bool point) {
    const double x = point ? v.x - cx : v.x, y = point ? v.y - cy : v.y;
    return V3{c * x + s * y + (point ? cx : 0), -s * x + c * y + (point ? cy : 0), v.z};
  };
  const auto [x, y] = Trace(l, into(eye, true), into(dir, false), print);
  return {c * (x - cx) - s * (y - cy) + cx, s * (x - cx) + c * (y - cy) + cy};
}

double Reflectance(const Print& print, double x, double y, double ground) {
  if (x < 0 || y < 0 || x >= print.WidthInches() || y >= print.HeightInches())
    return ground * (1 + 0.15 * std::sin(3.1 * x + 1.7 * y) * std::sin(2.3 * y));  // a table with some grain
  return print.Black(x, y) ? kInk : kPaper;
}

void Blur(std::vector<double>& image, int width, int height, double sigma) {
  if (sigma <= 0) return;
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& k : kernel) k /= sum;
  std::vector<double> out(image.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        double v = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int xx = pass == 0 ? std::clamp(x + i, 0, width - 1) : x, yy = pass == 1 ? std::clamp(y + i, 0, height - 1) : y;
          v += kernel[i + radius] * image[static_cast<std::size_t>(yy) * width + xx];
        }
        out[static_cast<std::size_t>(y) * width + x] = v;
      }
    image.swap(out);
  }
}

std::vector<std::uint8_t> Jpeg(const std::vector<std::uint8_t>& rgb, int width, int height, int quality) {
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0);
  std::vector<std::uint8_t> bytes;
  if (!failed) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(encoder);
  if (failed) throw std::runtime_error("JPEG encoding failed");
  return bytes;
}

}  // namespace

Print Print::Of(chart::PageRows& rows, double dpi_x, double dpi_y) {
  Print p;
  p.width = rows.Width();
  p.height = rows.Height();
  p.dpi_x = dpi_x;
  p.dpi_y = dpi_y;
  p.row_bytes = rows.RowBytes();
  p.rows.resize(p.row_bytes * static_cast<std::size_t>(p.height));
  for (std::int64_t y = 0; y < p.height; ++y) std::memcpy(p.rows.data() + y * p.row_bytes, rows.Row(y), p.row_bytes);
  return p;
}

bool Print::Black(double x_inches, double y_inches) const {
  const std::int64_t x = static_cast<std::int64_t>(x_inches * dpi_x), y = static_cast<std::int64_t>(y_inches * dpi_y);
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  return !((rows[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7))) & 1);
}

std::pair<double, double> PhotoPoint(const Print& print, const Camera& camera, double x_in, double y_in) {
  const Rig rig = RigOf(print, camera);
  const V3 to = V3{x_in, y_in, 0} - rig.eye;
  const double depth = Dot(to, rig.forward);
  return {camera.width / 2.0 + rig.focal * Dot(to, rig.right) / depth, camera.height / 2.0 + rig.focal * Dot(to, rig.down) / depth};
}

std::vector<std::pair<double, double>> PrintCorners(const Print& print, const Camera& camera) {
  const double w = print.WidthInches(), h = print.HeightInches();
  return {PhotoPoint(print, camera, 0, 0), PhotoPoint(print, camera, w, 0), PhotoPoint(print, camera, w, h),
          PhotoPoint(print, camera, 0, h)};
}

double TracedLpi(const Print& print, const Sheet& sheet, const Camera& camera) {
  const Rig rig = RigOf(print, camera);
  const Lenses lenses = Lenses::Of(sheet);
  const double across = sheet.lenses_along_y ? print.WidthInches() : print.HeightInches();
  const double along = sheet.lenses_along_y ? print.HeightInches() : print.WidthInches();
  // Where each lens looks on the print: the place a grating of the sheet's own LPI would be seen
  // in phase at, over rays aimed evenly across the lens (an aberrated lens's rays spread, and the
  // bands follow their mean phase, not their mean place).
  double sk = 0, sx = 0, skk = 0, skx = 0, n = 0, previous = NAN;
  const double period = 1 / sheet.lpi;
  const long first = static_cast<long>(0.2 * across / lenses.pitch), last = static_cast<long>(0.8 * across / lenses.pitch);
  for (long k = first; k <= last; ++k) {
    double re = 0, im = 0;
    for (int i = 0; i < 32; ++i) {
      const double a = lenses.start + (k + (i + 0.5) / 32) * lenses.pitch;
      const V3 target = sheet.lenses_along_y ? V3{a, along / 2, lenses.t} : V3{along / 2, a, lenses.t};
      const auto [x, y] = Trace(lenses, rig.eye, Unit(target - rig.eye), print);
      const double place = sheet.lenses_along_y ? x : y;
      re += std::cos(2 * kPi * place / period), im += std::sin(2 * kPi * place / period);
    }
    double place = std::atan2(im, re) / (2 * kPi) * period;
    // Unwrapped against the lens before: about a pitch further on.
    const double expected = std::isnan(previous) ? lenses.start + (k + 0.5) * lenses.pitch : previous + lenses.pitch;
    place += std::round((expected - place) / period) * period;
    previous = place;
    sk += k, sx += place, skk += double(k) * k, skx += k * place, n += 1;
  }
  const double pitch = (skx - sk * sx / n) / (skk - sk * sk / n);
  return 1 / pitch;
}

double VisualLpi(const Sheet& sheet, double distance_cm) {
  return sheet.lpi / (1 + sheet.thickness_mm / 10 / (sheet.index * distance_cm));
}

std::vector<std::uint8_t> TakePhoto(const Print& print, const Sheet& sheet, const Camera& camera, const Look& look) {
  const Rig rig = RigOf(print, camera);
  const Lenses lenses = Lenses::Of(sheet);
  const int w = camera.width, h = camera.height;
  std::vector<double> image(static_cast<std::size_t>(w) * h);
  // Four rays a pixel, each traced through the lenses onto the print.
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) {
      double sum = 0;
      for (int s = 0; s < 4; ++s) {
        const double pu = u + 0.25 + 0.5 * (s & 1) - w / 2.0, pv = v + 0.25 + 0.5 * (s >> 1) - h / 2.0;
        const V3 dir = Unit(rig.focal * rig.forward + pu * rig.right + pv * rig.down);
        const auto [x, y] = TraceTurned(lenses, rig.eye, dir, print);
        sum += Reflectance(print, x, y, look.ground);
      }
      image[static_cast<std::size_t>(v) * w + u] = sum / 4;
    }
  // Glare: light reflected off the sheet's surface where it faces the lamp, over a patch of print.
  if (look.glare) {
    const V3 spot{look.glare->first, look.glare->second, lenses.t};
    const V3 to = spot - rig.eye;
    const double depth = Dot(to, rig.forward);
    const double gu = w / 2.0 + rig.focal * Dot(to, rig.right) / depth, gv = h / 2.0 + rig.focal * Dot(to, rig.down) / depth;
    const double radius = rig.focal * look.glare_radius_in / depth;
    for (int v = 0; v < h; ++v)
      for (int u = 0; u < w; ++u) {
        const double r2 = ((u - gu) * (u - gu) + (v - gv) * (v - gv)) / (radius * radius);
        double& p = image[static_cast<std::size_t>(v) * w + u];
        p += 0.9 * std::exp(-r2 / 2);
      }
  }
  Blur(image, w, h, look.blur_px);
  std::mt19937 random(12345);
  std::normal_distribution<double> noise(0, look.noise);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) {
      const double light = 1 - look.light_falloff * (0.6 * u / w + 0.4 * v / h);
      const double grey = 255 * image[static_cast<std::size_t>(v) * w + u] * light + noise(random);
      // A warm cast, as under a room's lamp.
      const double tint[3] = {1.0, 0.96, 0.88};
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<std::size_t>(v) * w + u) * 3 + c] = static_cast<std::uint8_t>(std::clamp(grey * tint[c], 0.0, 255.0));
    }
  return Jpeg(rgb, w, h, look.jpeg_quality);
}

}  // namespace sim
