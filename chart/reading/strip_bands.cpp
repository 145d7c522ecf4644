#include "reading/strip_bands.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>

namespace chart {
namespace {

constexpr double kTau = 6.283185307179586;
constexpr int kHarmonics = 3;
constexpr int kTrend = 3;
// Fewer bands than this over a strip are told from a change of light too poorly to count.
constexpr double kFewestCycles = 1.5;  // a constant, a slope and a bend: light that changes along the strip

// The least-squares fit of trend and bands at frequency f: the residual, the fundamental's
// amplitude and its phase.
struct BandFit {
  double residual = INFINITY;  // sum of squares
  double amplitude = 0, phase = 0;
};

BandFit FitAt(const std::vector<double>& grey, double length, double f) {
  const std::size_t n = grey.size();
  constexpr int columns = kTrend + 2 * kHarmonics;
  // The normal equations summed in plain arrays: this runs for every frequency tried.
  double normal[columns][columns] = {}, right[columns] = {}, total = 0, row[columns];
  const double turn = kTau * f * length / n;
  for (std::size_t j = 0; j < n; ++j) {
    const double u = 2 * (j + 0.5) / n - 1, phase = turn * (j + 0.5);
    row[0] = 1, row[1] = u, row[2] = 1.5 * u * u - 0.5;
    const double c1 = std::cos(phase), s1 = std::sin(phase);
    double c = c1, s = s1;
    for (int h = 1; h <= kHarmonics; ++h) {
      row[kTrend + 2 * h - 2] = c, row[kTrend + 2 * h - 1] = s;
      const double next_c = c * c1 - s * s1;
      s = s * c1 + c * s1, c = next_c;
    }
    for (int a = 0; a < columns; ++a) {
      for (int b = 0; b <= a; ++b) normal[a][b] += row[a] * row[b];
      right[a] += row[a] * grey[j];
    }
    total += grey[j] * grey[j];
  }
  Eigen::Matrix<double, columns, columns> m;
  Eigen::Matrix<double, columns, 1> r;
  for (int a = 0; a < columns; ++a) {
    r(a) = right[a];
    for (int b = 0; b <= a; ++b) m(a, b) = m(b, a) = normal[a][b];
  }
  const auto solver = m.ldlt();
  if (solver.info() != Eigen::Success) return {};
  const Eigen::Matrix<double, columns, 1> coefficients = solver.solve(r);
  BandFit fit;
  fit.residual = std::max(0.0, total - coefficients.dot(r));
  fit.amplitude = std::hypot(coefficients(kTrend), coefficients(kTrend + 1));
  fit.phase = std::atan2(coefficients(kTrend + 1), coefficients(kTrend)) / kTau;
  return fit;
}

// The frequency of the strongest bands left once a slow change of light is taken away.
double Strongest(const std::vector<double>& grey, double length, double lowest, double highest) {
  const std::size_t n = grey.size();
  // Take away the mean and the slope, which would otherwise swamp the lowest frequencies.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double u = 2 * (j + 0.5) / n - 1;
    sx += u, sy += grey[j], sxx += u * u, sxy += u * grey[j];
  }
  const double slope = (sxy - sx * sy / n) / (sxx - sx * sx / n), mean = sy / n - slope * sx / n;
  std::vector<double> rest(n);
  for (std::size_t j = 0; j < n; ++j) rest[j] = grey[j] - mean - slope * (2 * (j + 0.5) / n - 1);
  double best = lowest, best_power = -1;
  const double spacing = 0.25 / length;
  for (double f = lowest; f <= highest; f += spacing) {
    // The phasor turned one sample at a time rather than a sine per sample.
    const std::complex<double> turn = std::polar(1.0, -kTau * f * length / n);
    std::complex<double> phasor = std::polar(1.0, -kTau * f * length * 0.5 / n), sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += rest[j] * phasor, phasor *= turn;
    if (std::norm(sum) > best_power) best_power = std::norm(sum), best = f;
  }
  return best;
}

// The frequency near f whose fit leaves the least, by golden-section search over a quarter band.
double Refine(const std::vector<double>& grey, double length, double f) {
  double a = std::max(0.0, f - 0.3 / length), b = f + 0.3 / length;
  const double g = 0.6180339887498949;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = FitAt(grey, length, c).residual, fd = FitAt(grey, length, d).residual;
  for (int i = 0; i < 40 && b - a > 1e-5 / length; ++i) {
    if (fc < fd) {
      b = d, d = c, fd = fc;
      c = b - g * (b - a), fc = FitAt(grey, length, c).residual;
    } else {
      a = c, c = d, fc = fd;
      d = a + g * (b - a), fd = FitAt(grey, length, d).residual;
    }
  }
  return (a + b) / 2;
}

double Wrapped(double cycles) { return cycles - std::round(cycles); }

}  // namespace

StripSamples SampleStrip(const GreyPhoto& photo, const ChartLayout& layout, const StripLayout& strip,
                         const Homography& to_photo) {
  StripSamples s;
  const Rect& g = strip.grating;
  s.length = static_cast<double>(g.x2 - g.x1) / layout.resolution.across;
  const double y1 = static_cast<double>(g.y1), height = static_cast<double>(g.y2 - g.y1);
  // About one sample per photo pixel along the strip.
  const PlanePoint a = to_photo.Apply({static_cast<double>(g.x1), y1 + height / 2});
  const PlanePoint b = to_photo.Apply({static_cast<double>(g.x2), y1 + height / 2});
  const std::size_t n = static_cast<std::size_t>(std::clamp(std::hypot(b.x - a.x, b.y - a.y), 64.0, 4096.0));
  // Five lines across the middle of the strip, clear of its neighbours; the upper two and the
  // lower two apart for the bands' slant.
  constexpr double kLines[] = {0.3, 0.4, 0.5, 0.6, 0.7};
  s.middle.assign(n, 0), s.upper.assign(n, 0), s.lower.assign(n, 0);
  for (std::size_t j = 0; j < n; ++j) {
    const double x = g.x1 + (j + 0.5) / n * (g.x2 - g.x1);
    for (int k = 0; k < 5; ++k) {
      const PlanePoint p = to_photo.Apply({x, y1 + kLines[k] * height});
      const double grey = photo.Sample(p.x, p.y);
      s.middle[j] += grey / 5;
      if (k < 2) s.upper[j] += grey / 2;
      if (k > 2) s.lower[j] += grey / 2;
    }
  }
  return s;
}

StripBands MeasureBands(const StripSamples& samples, double highest) {
  StripBands bands;
  const double length = samples.length;
  const std::size_t n = samples.middle.size();
  if (n < 16 || !(length > 0)) return bands;
  // No more than a band every four samples, nor fewer than one over the strip.
  const double lowest = 1 / length;
  highest = std::min(highest, n / (4 * length));
  if (highest <= lowest) return bands;
  double f = Refine(samples.middle, length, Strongest(samples.middle, length, lowest, highest));
  BandFit fit = FitAt(samples.middle, length, f);
  for (int divisor = 2; divisor <= 3; ++divisor) {
    if (f / divisor < lowest) break;
    const double lower = Refine(samples.middle, length, f / divisor);
    const BandFit lower_fit = FitAt(samples.middle, length, lower);
    if (lower_fit.residual < 0.8 * fit.residual) {
      f = lower, fit = lower_fit;
      break;
    }
  }
  bands.frequency = f;
  bands.cycles = f * length;
  bands.amplitude = fit.amplitude;
  bands.noise = std::sqrt(fit.residual / n);
  bands.slant = Wrapped(FitAt(samples.upper, length, f).phase - FitAt(samples.lower, length, f).phase);
  // The frequency's variance falls with the bands' contrast against what is left unexplained.
  const double contrast = bands.amplitude / std::max(bands.noise, 0.5);
  bands.weight = bands.cycles >= kFewestCycles ? contrast * contrast : 0;
  return bands;
}

}  // namespace chart
