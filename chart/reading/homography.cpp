/*
 * Builds the perspective map through four point pairs by solving an 8 x 8 linear system, after
 * checking that no three points of either set lie on a line. The result is marked invalid when
 * that check fails or any solved entry is not finite.
 */
#include "reading/homography.h"

#include <Eigen/Dense>

#include <cmath>

namespace chart {
namespace {

// Twice the signed area of the triangle abc: 0 when the three lie on a line.
double Turn(PlanePoint a, PlanePoint b, PlanePoint c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool InGeneralPosition(const std::array<PlanePoint, 4>& p) {
  double scale = 0;
  for (const PlanePoint& q : p) scale = std::max({scale, std::abs(q.x), std::abs(q.y)});
  // The limit scales with the points' size, so the test holds in any units: for corners up to 1000
  // pixels out, a triangle of doubled area 0.001 or less counts as flat.
  const double least = 1e-9 * scale * scale;
  for (int skip = 0; skip < 4; ++skip) {
    std::array<PlanePoint, 3> t;
    for (int i = 0, k = 0; i < 4; ++i)
      if (i != skip) t[k++] = p[i];
    const double turn = Turn(t[0], t[1], t[2]);
    if (!std::isfinite(turn) || std::abs(turn) <= least) return false;
  }
  return true;
}

}  // namespace

Homography Homography::Through(const std::array<PlanePoint, 4>& from, const std::array<PlanePoint, 4>& to) {
  Homography h;
  if (!InGeneralPosition(from) || !InGeneralPosition(to)) {
    h.valid_ = false;
    return h;
  }
  // Eight equations in the eight entries, the last fixed at 1.
  Eigen::Matrix<double, 8, 8> a;
  Eigen::Matrix<double, 8, 1> b;
  for (int i = 0; i < 4; ++i) {
    const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
    // From u = (m0 x + m1 y + m2) / (m6 x + m7 y + 1), multiplied out so it is linear in the eight
    // unknowns.
    a.row(2 * i) << x, y, 1, 0, 0, 0, -u * x, -u * y;
    a.row(2 * i + 1) << 0, 0, 0, x, y, 1, -v * x, -v * y;
    b(2 * i) = u;
    b(2 * i + 1) = v;
  }
  const Eigen::Matrix<double, 8, 1> m = a.fullPivLu().solve(b);
  for (int i = 0; i < 8; ++i) h.m_[i] = m(i);
  h.m_[8] = 1;
  // valid_ starts true, so any NaN or infinity from a near-singular solve clears it.
  for (double e : h.m_) h.valid_ = h.valid_ && std::isfinite(e);
  return h;
}

}  // namespace chart
