// Tagwright writes the start of an uncompressed, single-strip little-endian TIFF file:
// the 8-byte header, one 16-entry image file directory and the values it points to.
// No pixel data; the caller writes those where the stream is left.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <streambuf>

#define TAGWRIGHT_API __attribute__((visibility("default")))

namespace tagwright {

// The stream took fewer bytes than it was given. Header-only, so it crosses the library
// boundary without exporting anything; writers of the pixel rows raise it too.
class StreamWriteError : public std::runtime_error {
public:
  StreamWriteError() : std::runtime_error("Stream write error") {}
};

}  // namespace tagwright

// Writes the header from offset 0 of `stream`, wherever it stood, and leaves it at the
// returned offset 302 + 2 * samples, where the pixel data begin.
//   samples: 0 = one bit per pixel, white is zero; 3 = 8-bit RGB; 4 = 8-bit CMYK;
//            any other count is written as that many 8-bit samples, RGB.
//   width, height: pixels. Three samples store them as SHORT, so keep them below 65536.
//   horizontal_resolution, vertical_resolution: pixels per inch times 10000.
// The stream is only written during the call; it is never kept, closed or released.
// Raises tagwright::StreamWriteError when a write comes up short; what was written stays.
extern "C" TAGWRIGHT_API std::int32_t stif0(std::streambuf& stream, std::uint16_t samples,
                                            std::uint32_t width, std::uint32_t height,
                                            std::int64_t horizontal_resolution,
                                            std::int64_t vertical_resolution);
