/*
 * Throws one FileError (PictureSize) wording for any format whose width or height falls outside 1
 * to its largest side.
 */
#include "files/picture_size.h"

#include "core/errors.h"

namespace chart {

void CheckPictureSize(const std::string& path, std::int64_t width, std::int64_t height, std::string_view format,
                      std::int64_t largest_side) {
  // Both bounds are inclusive: with largest_side 65535, a 65535 x 1 picture passes, while 0 x 5 or
  // 65536 x 1 throws.
  if (width >= 1 && height >= 1 && width <= largest_side && height <= largest_side) return;
  throw FileError("Cannot write the picture \"" + path + "\": " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels is not a size a " + std::string(format) +
                      " file can hold (1 to " + std::to_string(largest_side) + " a side)",
                  FileError::Kind::PictureSize);
}

}  // namespace chart
