#include "reading/rgba_grey.h"

namespace chart {

void GreyOfRgba(const std::uint8_t* rgba, std::size_t pixels, std::uint8_t* grey) {
  // 0.299, 0.587 and 0.114 in sixteen bits, summing to 65536, with the rounding half added: white
  // stays 255 and a grey stays itself.
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4)
    grey[i] = static_cast<std::uint8_t>((19595u * rgba[0] + 38470u * rgba[1] + 7471u * rgba[2] + 32768u) >> 16);
}

}  // namespace chart
