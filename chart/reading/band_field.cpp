#include "reading/band_field.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace chart {
namespace {

constexpr double kTau = 6.283185307179586;
// Samples along a strip are averaged into at most this many: the bands the field is fitted to
// are slow, and a 12-megapixel photo's strips hold thousands.
constexpr std::size_t kBins = 128;
// Strips with more bands than this are left to the V: their frequency alone reads them well,
// and their third harmonic would outrun the bins (two bins a band at least).
constexpr double kMostCycles = 20;
// A constant, a slope and a bend of light; the fundamental held to the field's phase, its
// second and third harmonics free to shape the bands.
constexpr int kColumns = 8;
constexpr int kParameters = 5;  // L, k, psi0, psi1, psi2

struct Strip {
  double lpi = 0, offset = 0;  // offset: (lpi - centre) / half span
  double weight = 0;           // 1 / noise^2
  std::vector<double> x, y, w;  // bins: inches along, grey, samples in it
  std::vector<double> steps;    // the grating's slips, cycles
  std::size_t index = 0;       // as given
};

Strip Binned(const FieldStrip& f, std::size_t index) {
  Strip s;
  s.lpi = f.lpi;
  s.index = index;
  const std::vector<double>& grey = f.samples->middle;
  const std::size_t n = grey.size(), group = (n + kBins - 1) / kBins;
  const bool stepped = f.samples->steps.size() == n;
  for (std::size_t a = 0; a < n; a += group) {
    const std::size_t b = std::min(n, a + group);
    double sum = 0, slips = 0;
    for (std::size_t j = a; j < b; ++j) sum += grey[j], slips += stepped ? f.samples->steps[j] : 0;
    const double count = static_cast<double>(b - a);
    s.x.push_back((a + b) / 2.0 / n * f.samples->length);
    s.y.push_back(sum / count);
    s.steps.push_back(slips / count);
    s.w.push_back(count / group);
  }
  const double noise = std::max(f.noise, 0.5);
  s.weight = 1 / (noise * noise);
  return s;
}

double FrequencyOf(const Strip& s, const Eigen::Matrix<double, kParameters, 1>& t) {
  return t(1) * (s.lpi - t(0));
}

double PhaseOf(const Strip& s, const Eigen::Matrix<double, kParameters, 1>& t) {
  return t(2) + t(3) * s.offset + t(4) * s.offset * s.offset;
}

// The grey the strip's model takes at bin j for frequency f and phase psi: light, then bands.
void RowAt(const Strip& s, std::size_t j, double f, double psi, double length, Eigen::Matrix<double, kColumns + 1, 1>& row) {
  const double u = 2 * s.x[j] / length - 1, phase = kTau * (f * s.x[j] + s.steps[j] + psi);
  const double c1 = std::cos(phase), s1 = std::sin(phase), c2 = c1 * c1 - s1 * s1, s2 = 2 * s1 * c1;
  row << 1, u, 1.5 * u * u - 0.5, c1, c2, s2, c2 * c1 - s2 * s1, s2 * c1 + c2 * s1, s1;
}

// The strip's least-squares fit with its bands at frequency f and phase psi, or at a phase of
// its own where psi is NaN (the fundamental's sine then joins); its residuals, weighted,
// appended to out. Returns the fundamental's phase where it is its own.
double FitStrip(const Strip& s, double f, double psi, double length, std::vector<double>* out) {
  constexpr int columns = kColumns + 1;
  const bool own = std::isnan(psi);
  if (own) psi = 0;
  Eigen::Matrix<double, columns, columns> normal = Eigen::Matrix<double, columns, columns>::Zero();
  Eigen::Matrix<double, columns, 1> right = Eigen::Matrix<double, columns, 1>::Zero(), row;
  const std::size_t n = s.x.size();
  for (std::size_t j = 0; j < n; ++j) {
    RowAt(s, j, f, psi, length, row);
    if (!own) row(kColumns) = 0;
    normal.noalias() += s.w[j] * row * row.transpose();
    right.noalias() += s.w[j] * s.y[j] * row;
  }
  // A whisker of ridge: near the tip the bands barely change along the strip and their columns
  // all but repeat the light's; the fit's residuals must still change smoothly with f.
  const double ridge = 1e-9 * normal(0, 0);
  normal.diagonal().array() += ridge;
  if (!own) normal(kColumns, kColumns) = 1;
  const Eigen::Matrix<double, columns, 1> beta = normal.ldlt().solve(right);
  if (out) {
    const double scale = std::sqrt(s.weight);
    for (std::size_t j = 0; j < n; ++j) {
      RowAt(s, j, f, psi, length, row);
      if (!own) row(kColumns) = 0;
      out->push_back(beta.allFinite() ? scale * std::sqrt(s.w[j]) * (s.y[j] - row.dot(beta)) : 0);
    }
  }
  return own ? -std::atan2(beta(kColumns), beta(3)) / kTau : 0;
}

struct Field {
  std::vector<Strip> strips;
  std::vector<bool> kept;
  double length = 0;

  Eigen::VectorXd Residuals(const Eigen::Matrix<double, kParameters, 1>& t) const {
    std::vector<double> r;
    for (std::size_t i = 0; i < strips.size(); ++i)
      if (kept[i]) FitStrip(strips[i], FrequencyOf(strips[i], t), PhaseOf(strips[i], t), length, &r);
    return Eigen::Map<Eigen::VectorXd>(r.data(), static_cast<Eigen::Index>(r.size()));
  }
};

// The fan's slow phase down the chart to start from: its value and its change over the half span,
// from the strips whose own bands tell their phase, the change found by trying each (the phase
// wraps, so a least-squares line through raw phases could be a whole band off).
void StartPhase(const std::vector<Strip>& strips, const std::vector<double>& phases, const std::vector<bool>& strong,
                Eigen::Matrix<double, kParameters, 1>& t) {
  double best = -1;
  for (double change = -8; change <= 8; change += 0.01) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < strips.size(); ++i) {
      if (!strong[i]) continue;
      const double a = kTau * (phases[i] - change * strips[i].offset);
      re += std::cos(a), im += std::sin(a);
    }
    if (re * re + im * im > best) best = re * re + im * im, t(3) = change, t(2) = std::atan2(im, re) / kTau;
  }
  t(4) = 0;
}

// Gauss-Newton steps, damped where a step would not lower the sum (Levenberg-Marquardt), the
// Jacobian by differences. Returns the Jacobian at the end.
Eigen::MatrixXd Converge(const Field& field, Eigen::Matrix<double, kParameters, 1>& t, double span) {
  // Steps that move the phase at a strip's end by a thousandth of a band.
  Eigen::Matrix<double, kParameters, 1> h;
  h << 1e-3 / field.length, 1e-3 / (span * field.length), 1e-3, 1e-3, 1e-3;
  double lambda = 1e-3;
  Eigen::VectorXd r = field.Residuals(t);
  Eigen::MatrixXd jacobian(r.size(), kParameters);
  for (int iteration = 0; iteration < 30; ++iteration) {
    for (int p = 0; p < kParameters; ++p) {
      Eigen::Matrix<double, kParameters, 1> moved = t;
      moved(p) += h(p);
      jacobian.col(p) = (field.Residuals(moved) - r) / h(p);
    }
    const Eigen::Matrix<double, kParameters, kParameters> normal = jacobian.transpose() * jacobian;
    const Eigen::Matrix<double, kParameters, 1> gradient = jacobian.transpose() * r;
    bool moved = false;
    for (int tries = 0; tries < 8 && !moved; ++tries) {
      Eigen::Matrix<double, kParameters, kParameters> damped = normal;
      damped.diagonal() *= 1 + lambda;
      const Eigen::Matrix<double, kParameters, 1> step = -damped.ldlt().solve(gradient);
      if (!step.allFinite()) return jacobian;
      const Eigen::VectorXd tried = field.Residuals(t + step);
      if (tried.squaredNorm() < r.squaredNorm()) {
        t += step, r = tried, lambda = std::max(lambda / 10, 1e-9), moved = true;
        if (step.cwiseQuotient(h).cwiseAbs().maxCoeff() < 1e-2) return jacobian;
      } else {
        lambda *= 10;
      }
    }
    if (!moved) break;
  }
  return jacobian;
}

// Leaves out the strips the field explains far worse than the rest (glare, a shadow); says
// whether there were any.
bool LeaveOutTheWorst(Field& field, const Eigen::VectorXd& r) {
  std::vector<double> rms(field.strips.size(), 0), sorted;
  std::size_t at = 0;
  for (std::size_t i = 0; i < field.strips.size(); ++i) {
    if (!field.kept[i]) continue;
    const std::size_t n = field.strips[i].x.size();
    rms[i] = std::sqrt(r.segment(static_cast<Eigen::Index>(at), static_cast<Eigen::Index>(n)).squaredNorm() / n);
    sorted.push_back(rms[i]);
    at += n;
  }
  if (sorted.empty()) return false;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  bool dropped = false;
  for (std::size_t i = 0; i < field.strips.size(); ++i)
    if (field.kept[i] && rms[i] > 3 * median) field.kept[i] = false, dropped = true;
  return dropped;
}

}  // namespace

BandField FitBandField(const std::vector<FieldStrip>& given, const VFit& start) {
  BandField result;
  result.weights.assign(given.size(), 0);
  if (start.counted == 0 || start.weights.size() != given.size()) return result;
  Field field;
  double lo = INFINITY, hi = -INFINITY;
  for (const FieldStrip& f : given) lo = std::min(lo, f.lpi), hi = std::max(hi, f.lpi);
  const double centre = (lo + hi) / 2, half = std::max((hi - lo) / 2, 1e-6);
  for (std::size_t i = 0; i < given.size(); ++i) {
    const FieldStrip& f = given[i];
    if (!f.usable || !f.samples || f.samples->middle.size() < 16 || !(f.samples->length > 0)) continue;
    if (std::abs(start.slope * (f.lpi - start.lpi)) * f.samples->length > kMostCycles) continue;
    field.strips.push_back(Binned(f, i));
    field.strips.back().offset = (f.lpi - centre) / half;
    field.length = std::max(field.length, f.samples->length);
  }
  const std::size_t m = field.strips.size();
  if (m < 2 * kParameters) return result;
  field.kept.assign(m, true);

  // The V's slope at the chart's middle. Its drift down the chart is left out: with the page's
  // perspective undone there is none to speak of, and over a span of a few tenths of an LPI the
  // few bands could not tell it from the tip.
  Eigen::Matrix<double, kParameters, 1> t;
  t << start.lpi, start.slope * (1 + start.drift * (centre - start.centre)), 0, 0, 0;
  std::vector<double> phases(m, 0);
  std::vector<bool> strong(m, false);
  int strong_count = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const Strip& s = field.strips[i];
    if (!(start.weights[s.index] > 0)) continue;
    phases[i] = FitStrip(s, FrequencyOf(s, t), NAN, field.length, nullptr);
    strong[i] = true, ++strong_count;
  }
  if (strong_count < 4) return result;
  StartPhase(field.strips, phases, strong, t);

  // Fitted again without the strips it explains far worse than the rest.
  Eigen::MatrixXd jacobian;
  Eigen::VectorXd r;
  for (int round = 0;; ++round) {
    jacobian = Converge(field, t, half);
    r = field.Residuals(t);
    if (round == 3 || !LeaveOutTheWorst(field, r)) break;
  }

  // The uncertainty from the strips' own scatter: each strip's residuals may hang together (a
  // fit of bands leaves more than noise), so the strips, not the samples, are the independent
  // parts (a sandwich of the fit's curvature around the spread of the strips' pulls).
  const Eigen::Matrix<double, kParameters, kParameters> normal = jacobian.transpose() * jacobian;
  Eigen::Matrix<double, kParameters, kParameters> spread = Eigen::Matrix<double, kParameters, kParameters>::Zero();
  int counted = 0;
  double total = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (!field.kept[i]) continue;
    const auto n = static_cast<Eigen::Index>(field.strips[i].x.size());
    const Eigen::Matrix<double, kParameters, 1> pull =
        jacobian.middleRows(static_cast<Eigen::Index>(at), n).transpose() * r.segment(static_cast<Eigen::Index>(at), n);
    spread += pull * pull.transpose();
    at += static_cast<std::size_t>(n);
    ++counted;
    total += field.strips[i].weight;
  }
  if (counted <= kParameters + 1) return result;
  const Eigen::Matrix<double, kParameters, kParameters> inverse = normal.inverse();
  const Eigen::Matrix<double, kParameters, kParameters> covariance =
      inverse * spread * inverse * (static_cast<double>(counted) / (counted - kParameters));
  const double student = StudentFactor(counted - kParameters);
  result.lpi = t(0);
  result.slope = t(1);
  result.uncertainty = student * std::sqrt(std::max(0.0, covariance(0, 0)));
  if (!std::isfinite(result.uncertainty) || !std::isfinite(result.lpi)) return result;
  for (std::size_t i = 0; i < m; ++i)
    if (field.kept[i]) result.weights[field.strips[i].index] = field.strips[i].weight / total;
  result.counted = counted;
  return result;
}

}  // namespace chart
