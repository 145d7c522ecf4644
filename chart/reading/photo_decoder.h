// A phone's photo, JPEG or PNG, turned into grey levels the way it is meant to be seen (the
// JPEG's EXIF orientation honoured), with every refusal made before its pixels are held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/grey_photo.h"

namespace chart {

// The largest photo taken: a side of 20000 pixels and 120 megapixels, past any phone's camera
// but its largest modes.
inline constexpr std::int64_t kLargestPhotoSide = 20000;
inline constexpr std::int64_t kLargestPhotoPixels = 120'000'000;
// The smallest: a chart needs some pixels per strip.
inline constexpr std::int64_t kSmallestPhotoSide = 64;

// Raises PhotoError: NotAnImage, Damaged (cut short too), TooLarge (from the header, before any
// pixel is held) or TooSmall.
GreyPhoto DecodePhoto(const std::uint8_t* data, std::size_t size);

}  // namespace chart
