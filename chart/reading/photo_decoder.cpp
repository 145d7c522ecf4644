/*
 * DecodePhoto picks a decoder by the file's leading bytes and otherwise throws NotAnImage. Each
 * decoder reads only the header first and passes its width and height to CheckPhotoSize, so a
 * refused photo never gets a pixel buffer. Only then is the grey buffer sized and decoded into
 * directly, one byte per pixel, and any library failure becomes a Damaged PhotoError. JPEG results
 * are then turned by their EXIF orientation, while PNG results are returned as stored.
 */
#include "reading/photo_decoder.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string>

#include "reading/exif_orientation.h"
#include "reading/reading_errors.h"

namespace chart {
namespace {

// Comparing only when size is at least length keeps memcmp inside a short buffer, so an empty or
// tiny file matches neither signature.
bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

[[noreturn]] void Damaged(const std::string& format) {
  throw PhotoError("The " + format + " file is damaged or cut short", PhotoError::Kind::Damaged);
}

GreyPhoto DecodeJpeg(const std::uint8_t* data, std::size_t size) {
  // tjDestroy runs on every exit from here, including the throws from Damaged.
  const std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), &tjDestroy);
  if (!decoder) throw std::bad_alloc();
  auto* bytes = const_cast<unsigned char*>(data);  // turbojpeg 2 takes the bytes as non-const, never writing them
  const auto length = static_cast<unsigned long>(size);
  int width = 0, height = 0, subsampling = 0, colours = 0;
  if (tjDecompressHeader3(decoder.get(), bytes, length, &width, &height, &subsampling, &colours) != 0) Damaged("JPEG");
  CheckPhotoSize(width, height);
  GreyPhoto photo;
  photo.width = width;
  photo.height = height;
  // Both sides are widened before multiplying, and CheckPhotoSize has already capped the product
  // at 120 million.
  photo.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // A warning (data cut short) stops the decoding as an error would; a progressive file with
  // absurdly many scans is refused rather than decoded for minutes.
  if (tjDecompress2(decoder.get(), bytes, length, photo.pixels.data(), width, 0, height, TJPF_GRAY,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
    Damaged("JPEG");
  return Oriented(std::move(photo), ExifOrientation(data, size));
}

GreyPhoto DecodePng(const std::uint8_t* data, std::size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) Damaged("PNG");
  // The guard is set only once begin_read has succeeded, so png_image_free runs on any later
  // throw.
  const std::unique_ptr<png_image, decltype(&png_image_free)> held(&image, &png_image_free);
  CheckPhotoSize(image.width, image.height);
  // Asking for PNG_FORMAT_GRAY after the header makes libpng convert colour or alpha to one grey
  // byte per pixel, which PNG_IMAGE_SIZE then counts.
  image.format = PNG_FORMAT_GRAY;
  GreyPhoto photo;
  photo.width = image.width;
  photo.height = image.height;
  photo.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, photo.pixels.data(), 0, nullptr)) Damaged("PNG");
  return photo;
}

}  // namespace

GreyPhoto DecodePhoto(const std::uint8_t* data, std::size_t size) {
  if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return DecodeJpeg(data, size);
  if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return DecodePng(data, size);
  throw PhotoError("The file is not a JPEG or PNG picture", PhotoError::Kind::NotAnImage);
}

}  // namespace chart
