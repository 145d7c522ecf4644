// Pictures for people to look at, as PNG files: the one-bit preview and the grey lens view.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/grey_image.h"
#include "drawing/raster.h"
#include "files/sink.h"

namespace chart {

// PNG's own limit for a side; libpng's lower default limits are lifted to it.
constexpr std::int64_t kLargestPngSide = 0x7fffffff;

// Raises FileError (PictureSize, see CheckPictureSize) for a picture PNG cannot hold (a side of 0
// or past kLargestPngSide).
void CheckPngSize(const std::string& path, std::int64_t width, std::int64_t height);

// Writes the one-bit raster into the sink as a PNG at 40 pixels per inch (0 black, as in the raster).
// Raises the error of CheckPngSize, WriteError when the file takes no more, and FileError
// "Cannot write the picture ..." with libpng's reason for anything else.
void WritePreviewPng(Sink& sink, const std::string& path, const Raster& preview);

// Writes the 8-bit grey picture into the sink as a PNG at 40 pixels per inch, with the same errors.
void WriteGreyPng(Sink& sink, const std::string& path, const GreyImage& picture);

}  // namespace chart
