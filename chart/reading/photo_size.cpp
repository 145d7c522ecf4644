/*
 * Refuses a photo by its width and height alone, so a caller can check a header before allocating
 * pixels. Too large is tested before too small.
 */
#include "reading/photo_size.h"

#include <string>

#include "reading/reading_errors.h"

namespace chart {

void CheckPhotoSize(std::int64_t width, std::int64_t height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  // The product is formed only once both sides are at most 20000, so it cannot overflow int64.
  if (width > kLargestPhotoSide || height > kLargestPhotoSide || width * height > kLargestPhotoPixels)
    throw PhotoError("The photo is " + size + ", more than the reader takes (120 megapixels, 20000 pixels a side)",
                     PhotoError::Kind::TooLarge);
  if (width < kSmallestPhotoSide || height < kSmallestPhotoSide)
    throw PhotoError("The photo is " + size + ", too small to show a chart", PhotoError::Kind::TooSmall);
}

}  // namespace chart
