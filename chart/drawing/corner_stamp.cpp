#include "drawing/corner_stamp.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/errors.h"

namespace chart {

// resources/corner_stamp.pbm, compiled in by cmake/embed.cmake.
extern const unsigned char kCornerStampPbm[];
extern const std::size_t kCornerStampPbmSize;

namespace {

constexpr std::int64_t kStampSide = 150;

[[noreturn]] void Damaged() { throw ChartError("The built-in corner stamp picture is damaged"); }

// Reads one header number of a binary PBM, skipping whitespace and # comments before it.
std::int64_t HeaderNumber(std::string_view data, std::size_t& at) {
  while (at < data.size() && (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
    if (data[at] == '#') {
      while (at < data.size() && data[at] != '\n') ++at;
    } else {
      ++at;
    }
  }
  std::int64_t value = 0;
  const std::size_t start = at;
  while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at])) && value < 1000000)
    value = value * 10 + (data[at++] - '0');
  if (at == start) Damaged();
  return value;
}

Raster DecodeStamp() {
  const std::string_view data(reinterpret_cast<const char*>(kCornerStampPbm), kCornerStampPbmSize);
  if (data.substr(0, 2) != "P4") Damaged();
  std::size_t at = 2;
  const std::int64_t width = HeaderNumber(data, at);
  const std::int64_t height = HeaderNumber(data, at);
  // One whitespace byte separates the header from the pixel rows.
  if (width != kStampSide || height != kStampSide || at >= data.size() ||
      !std::isspace(static_cast<unsigned char>(data[at])))
    Damaged();
  ++at;
  const std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8);
  if (data.size() - at < row_bytes * static_cast<std::size_t>(height)) Damaged();

  Raster stamp(width, height);
  stamp.brush = Colour::White;
  stamp.Fill();  // white padding past the last column
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* row = stamp.Row(y);
    // In PBM 1 is black; on the raster 0 is.
    for (std::size_t i = 0; i < row_bytes; ++i) row[i] = static_cast<std::uint8_t>(~data[at++]);
  }
  return stamp;
}

}  // namespace

const Raster& CornerStamp() {
  static const Raster stamp = DecodeStamp();
  return stamp;
}

}  // namespace chart
