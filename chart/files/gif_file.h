// The lens view as an animated GIF: the viewing angle swept back and forth, as a head moving side
// to side sweeps it over a real lens sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/grey_image.h"
#include "files/sink.h"

namespace chart {

// GIF's own limit for a side: its sizes are 16-bit.
constexpr std::int64_t kLargestGifSide = 65535;

// Hundredths of a second each frame is shown: a sweep over 8 angles and back takes 1.7 s.
constexpr int kLensViewGifDelay = 12;

// Raises FileError (PictureSize, see CheckPictureSize) for a picture GIF cannot hold (a side of 0
// or past kLargestGifSide).
void CheckGifSize(const std::string& path, std::int64_t width, std::int64_t height);

// Writes views (one picture per viewing angle, in angle order, all of one size) into the sink as a GIF
// that loops forever over views 1 to n and back over n - 1 to 2, each for delay_centiseconds, in
// 256 greys: every pixel keeps its grey. Raises the error of CheckGifSize, FileError for no views,
// views of different sizes or a delay outside 1 to 65535, WriteError when the file takes no more,
// ResourceError "Out of memory" when the encoder cannot have it, and FileError "Cannot write the
// picture ..." with the encoder's reason for anything else.
void WriteLensViewGif(Sink& sink, const std::string& path, const std::vector<GreyImage>& views,
                      int delay_centiseconds = kLensViewGifDelay);

}  // namespace chart
