// A photo as one grey level per pixel, rows top to bottom as it is meant to be seen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace chart {

struct GreyPhoto {
  std::int64_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width x height, 0 black to 255 white

  std::uint8_t At(std::int64_t x, std::int64_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  // The grey at a point (a pixel's centre at +0.5), between the four nearest pixels; a point
  // outside takes the nearest edge's.
  float Sample(double x, double y) const {
    x = std::clamp(x - 0.5, 0.0, static_cast<double>(width - 1));
    y = std::clamp(y - 0.5, 0.0, static_cast<double>(height - 1));
    const std::int64_t x0 = std::min<std::int64_t>(static_cast<std::int64_t>(x), width - 2 < 0 ? 0 : width - 2);
    const std::int64_t y0 = std::min<std::int64_t>(static_cast<std::int64_t>(y), height - 2 < 0 ? 0 : height - 2);
    const std::int64_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
    const float top = At(x0, y0) + fx * (At(x1, y0) - At(x0, y0));
    const float bottom = At(x0, y1) + fx * (At(x1, y1) - At(x0, y1));
    return top + fy * (bottom - top);
  }
};

}  // namespace chart
