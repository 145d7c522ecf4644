#include "tagwright.h"

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <ios>

namespace {

// Field types of a directory entry.
constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;

using tagwright::kDateTimeBytes;
using tagwright::kEntryCount;
using tagwright::kResolutionDenominator;
using tagwright::kSoftwareBytes;

// 13 characters, 45 spaces and two NULs: 60 bytes, the count the entry declares.
constexpr char kSoftware[] = "Chromalux 9.9                                             \0";
static_assert(sizeof kSoftware == kSoftwareBytes);

// Every field goes straight to the stream, so a short write leaves all fields before it.
class Sink {
public:
  explicit Sink(std::streambuf& stream) : stream_(stream) {}

  void put_bytes(const void* data, std::size_t size) {
    const auto wanted = static_cast<std::streamsize>(size);
    if (stream_.sputn(static_cast<const char*>(data), wanted) != wanted)
      throw tagwright::StreamWriteError();
  }

  void put_u16(std::uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value),
                                    static_cast<unsigned char>(value >> 8)};
    put_bytes(bytes, sizeof bytes);
  }

  void put_u32(std::uint32_t value) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    put_bytes(bytes, sizeof bytes);
  }

  // A SHORT value too lies in the low half of the 32-bit value field.
  void put_entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put_u16(tag);
    put_u16(type);
    put_u32(count);
    put_u32(value);
  }

private:
  std::streambuf& stream_;
};

// The local time in the TIFF form, NUL-terminated.
void FormatDateTime(char (&text)[kDateTimeBytes]) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char full[80];
  std::snprintf(full, sizeof full, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  for (std::uint32_t i = 0; i + 1 < kDateTimeBytes; ++i) text[i] = full[i];
  text[kDateTimeBytes - 1] = '\0';
}

}  // namespace

// Out of line: the key function that gives the error type one typeinfo, here.
tagwright::StreamWriteError::~StreamWriteError() = default;

extern "C" TAGWRIGHT_API std::int32_t stif0(std::streambuf& stream, std::uint16_t samples,
                                            std::uint32_t width, std::uint32_t height,
                                            std::int64_t horizontal_resolution,
                                            std::int64_t vertical_resolution) {
  const std::uint32_t n = samples;
  const bool bilevel = samples == tagwright::kBilevel;

  // Value area: bits per sample, the two rationals, Software, DateTime, then the pixels.
  const std::uint32_t bits_offset = tagwright::kValueAreaOffset;
  const std::uint32_t x_resolution_offset = tagwright::XResolutionOffset(samples);
  const std::uint32_t y_resolution_offset = tagwright::YResolutionOffset(samples);
  const std::uint32_t software_offset = tagwright::SoftwareOffset(samples);
  const std::uint32_t date_time_offset = tagwright::DateTimeOffset(samples);
  const std::uint32_t pixel_offset = tagwright::HeaderBytes(samples);

  // Products wrap modulo 2^32, as the LONG fields hold them.
  const std::uint32_t row_bytes = width / 8 + (width % 8 != 0 ? 1 : 0);
  const std::uint32_t strip_bytes = bilevel ? height * row_bytes : width * height * n;

  const std::uint16_t dimension_type = n == 3 ? kShort : kLong;
  const std::uint16_t photometric = bilevel ? 0 : n == 4 ? 5 : 2;
  // TIFF wants values that fit 4 bytes inline; the value area keeps its 2n bytes all the same.
  std::uint32_t bits_value = bits_offset;
  if (bilevel) bits_value = 1;
  else if (n == 1) bits_value = 8;
  else if (n == 2) bits_value = (8u << 16) | 8u;

  char date_time[kDateTimeBytes];
  FormatDateTime(date_time);

  // A stream that cannot go back to its start would get the header in the wrong place.
  if (stream.pubseekpos(0, std::ios_base::out) != std::streampos(0)) throw tagwright::StreamWriteError();
  Sink out(stream);

  // Header: byte order "II", 42, offset of the directory.
  out.put_u16(0x4949);
  out.put_u16(42);
  out.put_u32(tagwright::kDirectoryOffset);

  // Directory: 16 entries in ascending tag order, then no further directory.
  out.put_u16(kEntryCount);
  out.put_entry(254, kLong, 1, 0);                               // NewSubfileType
  out.put_entry(256, dimension_type, 1, width);                  // ImageWidth
  out.put_entry(257, dimension_type, 1, height);                 // ImageLength
  out.put_entry(258, kShort, bilevel ? 1 : n, bits_value);       // BitsPerSample
  out.put_entry(259, kShort, 1, 1);                              // Compression: none
  out.put_entry(262, kShort, 1, photometric);                    // PhotometricInterpretation
  out.put_entry(273, kLong, 1, pixel_offset);                    // StripOffsets
  out.put_entry(277, kShort, 1, bilevel ? 1 : n);                // SamplesPerPixel
  out.put_entry(278, kLong, 1, height);                          // RowsPerStrip: one strip
  out.put_entry(279, kLong, 1, strip_bytes);                     // StripByteCounts
  out.put_entry(282, kRational, 1, x_resolution_offset);         // XResolution
  out.put_entry(283, kRational, 1, y_resolution_offset);         // YResolution
  out.put_entry(284, kShort, 1, 1);                              // PlanarConfiguration: chunky
  out.put_entry(296, kShort, 1, 2);                              // ResolutionUnit: inch
  out.put_entry(305, kAscii, kSoftwareBytes, software_offset);   // Software
  out.put_entry(306, kAscii, kDateTimeBytes, date_time_offset);  // DateTime
  out.put_u32(0);

  // Value area, without gaps. The rationals stay unreduced: pixels per inch x 10000 over 10000.
  for (std::uint32_t i = 0; i < n; ++i) out.put_u16(8);
  out.put_u32(static_cast<std::uint32_t>(horizontal_resolution));
  out.put_u32(kResolutionDenominator);
  out.put_u32(static_cast<std::uint32_t>(vertical_resolution));
  out.put_u32(kResolutionDenominator);
  out.put_bytes(kSoftware, kSoftwareBytes);
  out.put_bytes(date_time, kDateTimeBytes);

  const std::streamoff end = stream.pubseekoff(0, std::ios_base::cur, std::ios_base::out);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(end));
}
