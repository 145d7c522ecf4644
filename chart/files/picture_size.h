// The one size check of a picture file (PNG, GIF): each format holds sides from 1 pixel up to its
// own largest, and every format refuses a size outside that in the same words and kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace chart {

// Raises FileError (PictureSize) "Cannot write the picture "path": W x H pixels is not a size a
// <format> file can hold (1 to <largest_side> a side)" for a side of 0 or past largest_side.
void CheckPictureSize(const std::string& path, std::int64_t width, std::int64_t height, std::string_view format,
                      std::int64_t largest_side);

}  // namespace chart
