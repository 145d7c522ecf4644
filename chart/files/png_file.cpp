#include "files/png_file.h"

#include <png.h>

#include <csetjmp>
#include <functional>
#include <memory>

#include "files/buffered_writer.h"
#include "files/picture_size.h"
#include "core/errors.h"

namespace chart {
namespace {

// What the libpng callbacks share: where bytes go, and the first failure met. libpng's own
// messages are kept here instead of being printed.
struct PngOutput {
  BufferedWriter writer;
  std::exception_ptr failure;
  std::string message;
};

PngOutput& SinkOf(png_structp png) { return *static_cast<PngOutput*>(png_get_io_ptr(png)); }

// The error is kept and libpng's long jump taken outside the handler, so the exception is
// released properly before the jump leaves this frame.
void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  PngOutput& sink = SinkOf(png);
  try {
    sink.writer.Write(data, length);
  } catch (...) {
    sink.failure = std::current_exception();
  }
  if (sink.failure) png_error(png, "write failed");
}

void FlushBytes(png_structp png) {
  PngOutput& sink = SinkOf(png);
  try {
    sink.writer.Flush();
  } catch (...) {
    sink.failure = std::current_exception();
  }
  if (sink.failure) png_error(png, "write failed");
}

void OnError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngOutput*>(png_get_error_ptr(png));
  if (sink->message.empty()) sink->message = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct PngDeleter {
  png_infop info = nullptr;
  void operator()(png_structp png) { png_destroy_write_struct(&png, &info); }
};

// What a picture gives libpng: its size, its bits per pixel and its rows.
struct PngPicture {
  std::int64_t width, height;
  int bit_depth;
  std::function<const std::uint8_t*(std::int64_t y)> row;
};

// Kept apart from Write so that no object with a destructor lives across setjmp.
bool WriteRows(png_structp png, png_infop info, const PngPicture& picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kLargestPngSide, kLargestPngSide);
  // Grey with 0 black; one-bit rows hold the leftmost pixel in the most significant bit, as the raster.
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
               picture.bit_depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 1575, 1575, PNG_RESOLUTION_METER);  // 40 pixels per inch
  png_write_info(png, info);
  for (std::int64_t y = 0; y < picture.height; ++y) png_write_row(png, picture.row(y));
  png_write_end(png, info);
  return true;
}

void Write(Sink& to, const std::string& path, const PngPicture& picture) {
  CheckPngSize(path, picture.width, picture.height);
  PngOutput sink{BufferedWriter(to), nullptr, ""};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (!png) throw ResourceError(ResourceError::kOutOfMemory);
  PngDeleter deleter;
  deleter.info = png_create_info_struct(png);
  std::unique_ptr<png_struct, PngDeleter&> owner(png, deleter);
  if (!deleter.info) throw ResourceError(ResourceError::kOutOfMemory);
  png_set_write_fn(png, &sink, WriteBytes, FlushBytes);
  const bool written = WriteRows(png, deleter.info, picture);
  if (sink.failure) std::rethrow_exception(sink.failure);
  if (!written) throw FileError("Cannot write the picture \"" + path + "\": " + sink.message);
  sink.writer.Flush();
}

}  // namespace

void CheckPngSize(const std::string& path, std::int64_t width, std::int64_t height) {
  CheckPictureSize(path, width, height, "PNG", kLargestPngSide);
}

void WritePreviewPng(Sink& sink, const std::string& path, const Raster& preview) {
  Write(sink, path, {preview.Width(), preview.Height(), 1, [&](std::int64_t y) { return preview.Row(y); }});
}

void WriteGreyPng(Sink& sink, const std::string& path, const GreyImage& picture) {
  Write(sink, path, {picture.width, picture.height, 8,
                   [&](std::int64_t y) { return picture.pixels.data() + y * picture.width; }});
}

}  // namespace chart
