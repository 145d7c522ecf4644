// A picture for people to look at, in 8-bit grey.
#pragma once

#include <cstdint>
#include <vector>

namespace chart {

// 8-bit grey, rows top to bottom without padding: 0 black .. 255 white.
struct GreyImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace chart
