// The photo decoder: JPEG and PNG to grey, the EXIF orientation honoured, and every bad file
// refused with its kind before its pixels are held; and the greys of a photo a browser decoded.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include "reading/photo_decoder.h"
#include "reading/reading_errors.h"
#include "reading/rgba_grey.h"

namespace {

using chart::PhotoError;
using Bytes = std::vector<std::uint8_t>;

// A grey picture as a JPEG file, near lossless.
Bytes Jpeg(const std::vector<std::uint8_t>& grey, int width, int height) {
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(encoder, grey.data(), width, 0, height, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 100, 0), 0);
  Bytes bytes(out, out + size);
  tjFree(out);
  tjDestroy(encoder);
  return bytes;
}

Bytes Png(const std::vector<std::uint8_t>& grey, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, grey.data(), 0, nullptr));
  Bytes bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, grey.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

// An EXIF segment with the one orientation tag, in big-endian (Motorola) or little-endian
// (Intel) order, put straight after the start-of-image marker.
Bytes WithOrientation(Bytes jpeg, int orientation, bool big_endian = true) {
  const auto u16 = [&](int v) -> Bytes {
    return big_endian ? Bytes{std::uint8_t(v >> 8), std::uint8_t(v)} : Bytes{std::uint8_t(v), std::uint8_t(v >> 8)};
  };
  const auto u32 = [&](std::uint32_t v) -> Bytes {
    Bytes b{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    if (!big_endian) std::reverse(b.begin(), b.end());
    return b;
  };
  Bytes tiff = big_endian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
  for (const Bytes& part : {u16(42), u32(8), u16(1), u16(0x0112), u16(3), u32(1), u16(orientation), u16(0), u32(0)})
    tiff.insert(tiff.end(), part.begin(), part.end());
  Bytes segment{0xFF, 0xE1};
  const std::size_t length = 2 + 6 + tiff.size();
  segment.push_back(std::uint8_t(length >> 8));
  segment.push_back(std::uint8_t(length));
  for (char c : std::string("Exif\0\0", 6)) segment.push_back(std::uint8_t(c));
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// The stored picture's corners.
enum Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// A stored picture, width x height, white with a black block in one corner and a grey one in
// another.
std::vector<std::uint8_t> Marked(int width, int height, Corner black, Corner grey) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height, 255);
  const auto fill = [&](Corner c, std::uint8_t value) {
    const int x0 = (c == TopRight || c == BottomRight) ? width - 16 : 0;
    const int y0 = (c == BottomLeft || c == BottomRight) ? height - 16 : 0;
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = x0; x < x0 + 16; ++x) p[static_cast<std::size_t>(y) * width + x] = value;
  };
  fill(black, 0);
  fill(grey, 128);
  return p;
}

struct OrientationCase {
  int orientation;
  // Where the seen picture's top left and top right corners are stored, as EXIF defines it.
  Corner top_left, top_right;
};

void PrintTo(const OrientationCase& c, std::ostream* out) { *out << "orientation " << c.orientation; }

class OrientationTest : public testing::TestWithParam<OrientationCase> {};

TEST_P(OrientationTest, SeenUprightWithTheMarksInTheTopCorners) {
  const OrientationCase& c = GetParam();
  const bool across = c.orientation >= 5;  // stored a quarter turn from how it is seen
  const int seen_width = 64, seen_height = 96;
  const int width = across ? seen_height : seen_width, height = across ? seen_width : seen_height;
  for (const bool big_endian : {true, false}) {
    const Bytes file = WithOrientation(Jpeg(Marked(width, height, c.top_left, c.top_right), width, height),
                                       c.orientation, big_endian);
    const chart::GreyPhoto photo = chart::DecodePhoto(file.data(), file.size());
    ASSERT_EQ(photo.width, seen_width);
    ASSERT_EQ(photo.height, seen_height);
    EXPECT_LT(photo.At(4, 4), 20);
    EXPECT_NEAR(photo.At(seen_width - 5, 4), 128, 10);
    EXPECT_GT(photo.At(4, seen_height - 5), 235);
    EXPECT_GT(photo.At(seen_width - 5, seen_height - 5), 235);
  }
}

INSTANTIATE_TEST_SUITE_P(Exif, OrientationTest,
                         testing::Values(OrientationCase{1, TopLeft, TopRight}, OrientationCase{2, TopRight, TopLeft},
                                         OrientationCase{3, BottomRight, BottomLeft}, OrientationCase{4, BottomLeft, BottomRight},
                                         OrientationCase{5, TopLeft, BottomLeft}, OrientationCase{6, BottomLeft, TopLeft},
                                         OrientationCase{7, BottomRight, TopRight}, OrientationCase{8, TopRight, BottomRight}),
                         [](const testing::TestParamInfo<OrientationCase>& info) {
                           return "orientation_" + std::to_string(info.param.orientation);
                         });

TEST(PhotoDecoderTest, PngIsReadAsItIs) {
  const Bytes file = Png(Marked(70, 66, BottomRight, TopLeft), 70, 66);
  const chart::GreyPhoto photo = chart::DecodePhoto(file.data(), file.size());
  ASSERT_EQ(photo.width, 70);
  ASSERT_EQ(photo.height, 66);
  EXPECT_EQ(photo.At(69, 65), 0);
  EXPECT_EQ(photo.At(0, 0), 128);
  EXPECT_EQ(photo.At(20, 20), 255);
}

// A real PNG whose header claims another size, its CRC made right: a photo that would take
// width x height bytes if believed.
Bytes PngClaiming(Bytes png, std::uint32_t width, std::uint32_t height) {
  std::size_t at = 16;  // past the signature, the IHDR's length and type
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png[at++] = std::uint8_t(v >> shift);
  const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, png.data() + 12, 17));
  for (int shift = 24; shift >= 0; shift -= 8) png[at + 5 + (24 - shift) / 8] = std::uint8_t(crc >> shift);
  return png;
}

// A real JPEG whose frame header claims another size.
Bytes JpegClaiming(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
      jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
      break;
    }
  return jpeg;
}

struct Refusal {
  const char* name;
  Bytes file;
  PhotoError::Kind kind;
  std::string message;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, RefusedWithItsKindAndQuickly) {
  const Refusal& r = GetParam();
  const auto start = std::chrono::steady_clock::now();
  try {
    chart::DecodePhoto(r.file.data(), r.file.size());
    FAIL() << "not refused";
  } catch (const PhotoError& e) {
    EXPECT_EQ(e.kind(), r.kind);
    EXPECT_EQ(std::string(e.what()), r.message);
  }
  // Refused from the header: nothing of 900 megapixels was held or decoded.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

Bytes Cut(Bytes b, std::size_t keep) {
  b.resize(keep);
  return b;
}

const Bytes kGoodJpeg = Jpeg(Marked(80, 80, TopLeft, BottomRight), 80, 80);
const Bytes kGoodPng = Png(Marked(80, 80, TopLeft, BottomRight), 80, 80);

INSTANTIATE_TEST_SUITE_P(
    Photos, RefusalTest,
    testing::Values(
        Refusal{"empty", {}, PhotoError::Kind::NotAnImage, "The file is not a JPEG or PNG picture"},
        Refusal{"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, PhotoError::Kind::NotAnImage,
                "The file is not a JPEG or PNG picture"},
        Refusal{"jpeg_cut_short", Cut(kGoodJpeg, kGoodJpeg.size() / 2), PhotoError::Kind::Damaged,
                "The JPEG file is damaged or cut short"},
        Refusal{"png_cut_short", Cut(kGoodPng, kGoodPng.size() - 20), PhotoError::Kind::Damaged,
                "The PNG file is damaged or cut short"},
        Refusal{"jpeg_one_pixel", Jpeg({0}, 1, 1), PhotoError::Kind::TooSmall,
                "The photo is 1 x 1 pixels, too small to show a chart"},
        Refusal{"png_one_pixel", Png({0}, 1, 1), PhotoError::Kind::TooSmall,
                "The photo is 1 x 1 pixels, too small to show a chart"},
        Refusal{"png_30000_square", PngClaiming(kGoodPng, 30000, 30000), PhotoError::Kind::TooLarge,
                "The photo is 30000 x 30000 pixels, more than the reader takes (120 megapixels, 20000 pixels a side)"},
        Refusal{"jpeg_30000_square", JpegClaiming(kGoodJpeg, 30000, 30000), PhotoError::Kind::TooLarge,
                "The photo is 30000 x 30000 pixels, more than the reader takes (120 megapixels, 20000 pixels a side)"},
        Refusal{"jpeg_many_megapixels", JpegClaiming(kGoodJpeg, 15000, 15000), PhotoError::Kind::TooLarge,
                "The photo is 15000 x 15000 pixels, more than the reader takes (120 megapixels, 20000 pixels a side)"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A colour photo the browser decoded to RGBA is made the greys the decoder makes of the same JPEG
// file, to a level: the page reads what the command reads.
TEST(RgbaGreyTest, ColoursGreyAsTheDecoderMakesThem) {
  constexpr int kWidth = 64, kHeight = 64;
  std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgb[(y * kWidth + x) * 3];
      // Pure red, green and blue bands among mixed colours and greys, each channel its own ramp.
      p[0] = static_cast<std::uint8_t>(y < 8 ? 255 : x * 4);
      p[1] = static_cast<std::uint8_t>(y >= 8 && y < 16 ? 255 : y < 8 ? 0 : y * 4);
      p[2] = static_cast<std::uint8_t>(y >= 16 && y < 24 ? 255 : y < 16 ? 0 : (x + y) * 2);
    }
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompress2(encoder, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_444, 100, 0), 0);
  const Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(encoder);

  const chart::GreyPhoto grey = chart::DecodePhoto(jpeg.data(), jpeg.size());
  tjhandle decoder = tjInitDecompress();
  std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
  ASSERT_EQ(tjDecompress2(decoder, const_cast<unsigned char*>(jpeg.data()), jpeg.size(), rgba.data(), kWidth, 0, kHeight,
                          TJPF_RGBA, 0),
            0);
  tjDestroy(decoder);
  std::vector<std::uint8_t> made(kWidth * kHeight);
  chart::GreyOfRgba(rgba.data(), made.size(), made.data());
  for (std::size_t i = 0; i < made.size(); ++i) ASSERT_NEAR(made[i], grey.pixels[i], 1) << "pixel " << i;
}

}  // namespace
