// A phone's photo, JPEG or PNG, turned into grey levels the way it is meant to be seen (the
// JPEG's EXIF orientation honoured), with every refusal made before its pixels are held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/grey_photo.h"
#include "reading/photo_size.h"

namespace chart {

// Raises PhotoError: NotAnImage, Damaged (cut short too), TooLarge (from the header, before any
// pixel is held) or TooSmall.
GreyPhoto DecodePhoto(const std::uint8_t* data, std::size_t size);

}  // namespace chart
