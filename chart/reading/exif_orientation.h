// The EXIF orientation of a JPEG: how its stored pixels are turned or mirrored to be seen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/grey_photo.h"

namespace chart {

// The orientation tag (1 to 8) of the JPEG's EXIF segment; 1 where it has none or one that
// cannot be read.
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// The photo as seen: stored pixels turned and mirrored as orientation says (1 leaves it).
GreyPhoto Oriented(GreyPhoto stored, int orientation);

}  // namespace chart
