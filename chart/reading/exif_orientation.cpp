#include "reading/exif_orientation.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>
#include <utility>

namespace chart {
namespace {

// The APP1 segment that carries EXIF, from its "Exif" header on: found by walking the markers
// before the image data, so libexif only ever sees that one segment.
std::pair<const std::uint8_t*, std::size_t> ExifSegment(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 2;  // past the start-of-image marker
  while (at + 4 <= size && data[at] == 0xFF) {
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // the image data, or its end
    const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    if (length < 2 || length > size - at - 2) break;
    const std::uint8_t* body = data + at + 4;
    if (marker == 0xE1 && length >= 8 && std::memcmp(body, "Exif\0\0", 6) == 0) return {body, length - 2};
    at += 2 + length;
  }
  return {nullptr, 0};
}

}  // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size) {
  const auto [segment, length] = ExifSegment(data, size);
  if (!segment) return 1;
  const std::unique_ptr<ExifData, decltype(&exif_data_unref)> exif(
      exif_data_new_from_data(segment, static_cast<unsigned int>(length)), &exif_data_unref);
  if (!exif) return 1;
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2) return 1;
  const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

GreyPhoto Oriented(GreyPhoto stored, int orientation) {
  if (orientation <= 1 || orientation > 8) return stored;
  const std::int64_t w = stored.width, h = stored.height;
  const bool across = orientation >= 5;  // a quarter turn: the sides swap
  GreyPhoto seen;
  seen.width = across ? h : w;
  seen.height = across ? w : h;
  seen.pixels.resize(stored.pixels.size());
  for (std::int64_t y = 0; y < seen.height; ++y) {
    std::uint8_t* row = seen.pixels.data() + y * seen.width;
    for (std::int64_t x = 0; x < seen.width; ++x) {
      std::int64_t sx = x, sy = y;  // the stored pixel seen at (x, y)
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      row[x] = stored.At(sx, sy);
    }
  }
  return seen;
}

}  // namespace chart
