// The sizes of photo the reader takes, checked from a file's header or a browser's picture before
// any of its pixels are held.
#pragma once

#include <cstdint>

namespace chart {

// The largest photo taken: a side of 20000 pixels and 120 megapixels, past any phone's camera
// but its largest modes.
inline constexpr std::int64_t kLargestPhotoSide = 20000;
inline constexpr std::int64_t kLargestPhotoPixels = 120'000'000;
// The smallest: a chart needs some pixels per strip.
inline constexpr std::int64_t kSmallestPhotoSide = 64;

// Raises PhotoError TooLarge or TooSmall.
void CheckPhotoSize(std::int64_t width, std::int64_t height);

}  // namespace chart
