// The floor for a whole chart job: the simplest fast program that makes a page of the chart's
// size (one computed row per strip, copied down its rows; no text, no stamps) and writes it
// inverted after a 302-byte header, one write per row.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  const int dpi = argc > 1 ? std::atoi(argv[1]) : 1200;
  const double width_cm = argc > 2 ? std::atof(argv[2]) : 21, height_cm = argc > 3 ? std::atof(argv[3]) : 29;
  const char* path = argc > 4 ? argv[4] : "floor.tiff";
  const std::int64_t width = std::llround(width_cm / 2.54 * dpi), height = std::llround(height_cm / 2.54 * dpi);
  const std::int64_t row_bytes = (width + 7) / 8, pitch = std::llround(dpi / 5.08);
  std::vector<std::uint8_t> page(static_cast<std::size_t>(row_bytes * height), 0xFF);

  std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes));
  for (std::int64_t top = 0, strip = 0; top < height; top += pitch, ++strip) {
    const double period = dpi / (72.1 + 0.1 * static_cast<double>(strip));
    std::fill(row.begin(), row.end(), 0xFF);
    for (double x = dpi / 2.0; x < static_cast<double>(width); x += period)
      for (std::int64_t p = static_cast<std::int64_t>(x); p < static_cast<std::int64_t>(x + period / 6) && p < width; ++p)
        row[static_cast<std::size_t>(p / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (p % 8)));
    for (std::int64_t y = top; y < std::min(top + pitch - 2, height); ++y)
      std::memcpy(&page[static_cast<std::size_t>(y * row_bytes)], row.data(), row.size());
  }

  std::ofstream out(path, std::ios::binary);
  const std::vector<char> header(302, 0);
  out.write(header.data(), 302);
  std::vector<char> inverted(static_cast<std::size_t>(row_bytes));
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* source = &page[static_cast<std::size_t>(y * row_bytes)];
    for (std::int64_t i = 0; i < row_bytes; ++i) inverted[static_cast<std::size_t>(i)] = static_cast<char>(~source[i]);
    out.write(inverted.data(), row_bytes);
  }
  return out.good() ? 0 : 1;
}
