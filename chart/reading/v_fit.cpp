#include "reading/v_fit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {
namespace {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The slope that best fits the points for a tip at lpi, by weighted least squares.
double SlopeFor(const std::vector<VPoint>& points, const std::vector<double>& w, double lpi) {
  double num = 0, den = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double a = std::abs(points[i].lpi - lpi);
    num += w[i] * points[i].frequency * a, den += w[i] * a * a;
  }
  return den > 0 ? num / den : 0;
}

// A start that no outlier can pull: the tip whose residuals have the least median size, each
// tip's slope the median of the slopes the strips well off it give.
double RoughTip(const std::vector<VPoint>& points, const std::vector<double>& w) {
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (w[i] > 0) lo = std::min(lo, points[i].lpi), hi = std::max(hi, points[i].lpi);
  const double span = std::max(hi - lo, 1e-6);
  double best = lo, least = INFINITY;
  std::vector<double> slopes, sizes;
  for (int k = 0; k <= 1200; ++k) {
    const double lpi = lo - span + 3 * span * k / 1200;
    slopes.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double a = std::abs(points[i].lpi - lpi);
      if (w[i] > 0 && a > span / 20) slopes.push_back(points[i].frequency / a);
    }
    if (slopes.size() < 3) continue;
    const double slope = Median(slopes);
    sizes.clear();
    for (std::size_t i = 0; i < points.size(); ++i)
      if (w[i] > 0) sizes.push_back(std::abs(points[i].frequency - slope * std::abs(points[i].lpi - lpi)));
    const double size = Median(sizes);
    if (size < least) least = size, best = lpi;
  }
  return best;
}

}  // namespace

double StudentFactor(int freedom) {
  // For 1 to 10 degrees of freedom, then 2.
  constexpr double kStudent[] = {12.71, 4.30, 3.18, 2.78, 2.57, 2.45, 2.36, 2.31, 2.26, 2.23};
  return freedom < 1 ? INFINITY : freedom <= 10 ? kStudent[freedom - 1] : 2.0;
}

VFit FitV(const std::vector<VPoint>& points) {
  VFit fit;
  fit.weights.assign(points.size(), 0);
  // No strip may outweigh the typical one many times over: what a fit of bands leaves is not all noise.
  std::vector<double> given;
  for (const VPoint& p : points)
    if (p.weight > 0 && std::isfinite(p.weight)) given.push_back(p.weight);
  if (given.size() < 3) return fit;
  const double cap = 4 * Median(given);
  std::vector<double> w(points.size(), 0);
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].weight > 0 && std::isfinite(points[i].weight)) w[i] = std::min(points[i].weight, cap);

  // The arms' slope may drift down the chart (the photo's perspective, or the lenses' distance,
  // changing from one end of the strips to the other): k (1 + g (s - centre)) |s - L|.
  double centre = 0, total = 0;
  for (std::size_t i = 0; i < points.size(); ++i) centre += w[i] * points[i].lpi, total += w[i];
  centre /= total;
  Eigen::Vector3d theta(RoughTip(points, w), 0, 0);  // L, k, g
  theta(1) = SlopeFor(points, w, theta(0));
  const auto model = [&](std::size_t i, Eigen::Vector3d& j) {
    const double d = points[i].lpi - theta(0), drift = 1 + theta(2) * (points[i].lpi - centre);
    j << -theta(1) * drift * (d > 0 ? 1 : d < 0 ? -1 : 0), drift * std::abs(d),
        theta(1) * (points[i].lpi - centre) * std::abs(d);
    return theta(1) * drift * std::abs(d);
  };
  // Tukey's biweight, by reweighted Gauss-Newton steps.
  std::vector<double> share(points.size(), 0);
  Eigen::Vector3d j;
  for (int iteration = 0; iteration < 50; ++iteration) {
    std::vector<double> r;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (w[i] > 0) r.push_back(std::abs(points[i].frequency - model(i, j)) * std::sqrt(w[i]));
    const double scale = std::max(1.4826 * Median(r), 1e-12);
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    Eigen::Vector3d right = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < points.size(); ++i) {
      share[i] = 0;
      if (w[i] <= 0) continue;
      const double residual = points[i].frequency - model(i, j);
      const double u = residual * std::sqrt(w[i]) / (4.685 * scale);
      if (std::abs(u) >= 1) continue;
      share[i] = w[i] * (1 - u * u) * (1 - u * u);
      normal += share[i] * j * j.transpose();
      right += share[i] * j * residual;
    }
    const Eigen::Vector3d step = normal.ldlt().solve(right);
    if (!step.allFinite()) break;
    theta += step;
    if (step.cwiseAbs().maxCoeff() < 1e-10) break;
  }

  // The uncertainty from the residuals of the strips that count, with Student's factor for
  // their number.
  Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
  double sum = 0, total_share = 0;
  int counted = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (share[i] <= 0) continue;
    const double residual = points[i].frequency - model(i, j);
    normal += share[i] * j * j.transpose();
    sum += share[i] * residual * residual;
    total_share += share[i];
    ++counted;
  }
  fit.lpi = theta(0);
  fit.slope = theta(1);
  fit.drift = theta(2);
  fit.centre = centre;
  fit.counted = counted;
  for (std::size_t i = 0; i < points.size(); ++i) fit.weights[i] = total_share > 0 ? share[i] / total_share : 0;
  constexpr int kParameters = 3;
  if (counted <= kParameters) {
    fit.counted = 0;
    return fit;
  }
  // Strips all on one side of the tip and no drift to tell apart leave the fit without a spread.
  if (!(std::abs(normal.determinant()) > 0)) {
    fit.counted = 0;
    return fit;
  }
  const Eigen::Matrix3d covariance = sum / (counted - kParameters) * normal.inverse();
  const double t = StudentFactor(counted - kParameters);
  const double floor = kSystematicShare * fit.lpi;
  // The lenses magnify the chart's inches by about 1 as the page's outline places them: a tip
  // read mostly from one arm leans on the V's opening, and where k is far from 1 the tip would
  // move by this were it 1.
  const double lean = covariance(0, 1) / covariance(1, 1) * (fit.slope - 1);
  fit.uncertainty = std::hypot(std::hypot(t * std::sqrt(std::max(0.0, covariance(0, 0))), lean), floor);
  if (!std::isfinite(fit.uncertainty)) fit.counted = 0;
  return fit;
}

}  // namespace chart
