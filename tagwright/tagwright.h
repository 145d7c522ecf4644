// Tagwright writes the start of an uncompressed, single-strip little-endian TIFF file:
// the 8-byte header, one 16-entry image file directory and the values it points to.
// No pixel data; the caller writes those where the stream is left.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <streambuf>

#define TAGWRIGHT_API __attribute__((visibility("default")))

namespace tagwright {

// The stream took fewer bytes than it was given. Writers of the pixel rows raise it too.
// Its typeinfo and vtable live in the library alone (the destructor is their key function),
// so a program catches the very type stif0 throws rather than one that merely has its name.
class TAGWRIGHT_API StreamWriteError : public std::runtime_error {
public:
  StreamWriteError() : std::runtime_error("Stream write error") {}
  ~StreamWriteError() override;
};

// ---- Layout -----------------------------------------------------------------------------------
// Where stif0 puts each part, for code that reads or checks what it wrote. `samples` is the count
// given to stif0; nothing here is exported, these are compile-time values only.

// The sample count of the one-bit page, white is zero: the layout the chart files use.
inline constexpr std::uint16_t kBilevel = 0;

// The directory follows the 8-byte file header; entry k starts at EntryOffset(k).
inline constexpr std::uint32_t kDirectoryOffset = 8;
inline constexpr std::uint16_t kEntryCount = 16;
inline constexpr std::uint32_t kEntryBytes = 12;
constexpr std::uint32_t EntryOffset(std::uint32_t k) { return kDirectoryOffset + 2 + kEntryBytes * k; }

// The value area follows the entries and the next-directory offset; it starts with the
// samples' bits-per-sample values, then the two resolutions, Software and DateTime.
inline constexpr std::uint32_t kValueAreaOffset = EntryOffset(kEntryCount) + 4;
// Resolutions are pixels per inch x 10000, written as that over this denominator.
inline constexpr std::uint32_t kResolutionDenominator = 10000;
// Software: 58 characters and two NULs; DateTime: "YYYY:MM:DD HH:MM:SS" and one NUL.
inline constexpr std::uint32_t kSoftwareLength = 58;
inline constexpr std::uint32_t kSoftwareBytes = kSoftwareLength + 2;
inline constexpr std::uint32_t kDateTimeLength = 19;
inline constexpr std::uint32_t kDateTimeBytes = kDateTimeLength + 1;

constexpr std::uint32_t XResolutionOffset(std::uint16_t samples) { return kValueAreaOffset + 2u * samples; }
constexpr std::uint32_t YResolutionOffset(std::uint16_t samples) { return XResolutionOffset(samples) + 8; }
constexpr std::uint32_t SoftwareOffset(std::uint16_t samples) { return YResolutionOffset(samples) + 8; }
constexpr std::uint32_t DateTimeOffset(std::uint16_t samples) { return SoftwareOffset(samples) + kSoftwareBytes; }
// The header's length: where the pixel data begin, and what stif0 returns.
constexpr std::uint32_t HeaderBytes(std::uint16_t samples) { return DateTimeOffset(samples) + kDateTimeBytes; }

static_assert(kValueAreaOffset == 206 && HeaderBytes(kBilevel) == 302, "the TIFF layout changed");

}  // namespace tagwright

// Writes the header from offset 0 of `stream`, wherever it stood, and leaves it at the
// returned offset tagwright::HeaderBytes(samples), where the pixel data begin.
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
