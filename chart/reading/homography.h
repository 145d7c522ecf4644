// A plane's perspective picture: the 3 x 3 map that takes four points to four others, and any
// point of the one plane to its place in the other.
#pragma once

#include <array>

namespace chart {

struct PlanePoint {
  double x = 0, y = 0;
};

class Homography {
public:
  // The identity.
  Homography() = default;
  // The map that takes from[i] to to[i]; nullopt-like: Valid() is false where three of either
  // four points lie on a line.
  static Homography Through(const std::array<PlanePoint, 4>& from, const std::array<PlanePoint, 4>& to);

  PlanePoint Apply(PlanePoint p) const {
    const double w = m_[6] * p.x + m_[7] * p.y + m_[8];
    return {(m_[0] * p.x + m_[1] * p.y + m_[2]) / w, (m_[3] * p.x + m_[4] * p.y + m_[5]) / w};
  }
  bool Valid() const { return valid_; }

private:
  std::array<double, 9> m_{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
  bool valid_ = true;
};

}  // namespace chart
