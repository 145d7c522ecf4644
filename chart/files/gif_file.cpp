#include "files/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "files/buffered_writer.h"
#include "files/picture_size.h"
#include "core/errors.h"

namespace chart {
namespace {

// Where the encoder's bytes go, and the first failure met on the way.
struct GifOutput {
  BufferedWriter writer;
  std::exception_ptr failure;
};

int WriteBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* sink = static_cast<GifOutput*>(gif->UserData);
  if (sink->failure) return 0;
  try {
    sink->writer.Write(data, static_cast<std::size_t>(length));
  } catch (...) {
    sink->failure = std::current_exception();
    return 0;
  }
  return length;
}

struct GifCloser {
  void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// What the encoder's error code means to the user: memory, or the file that cannot be made.
[[noreturn]] void Fail(const std::string& path, int code) {
  if (code == E_GIF_ERR_NOT_ENOUGH_MEM) throw ResourceError(ResourceError::kOutOfMemory);
  const char* reason = GifErrorString(code);
  throw FileError("Cannot write the picture \"" + path + "\": " + (reason ? reason : "the GIF encoder failed"));
}

// A step of the encoder: its own failure, or the writer's that made it fail.
void Check(int result, GifFileType* gif, const GifOutput& sink, const std::string& path) {
  if (sink.failure) std::rethrow_exception(sink.failure);
  if (result == GIF_ERROR) Fail(path, gif->Error);
}

// The application extension that makes a GIF loop: NETSCAPE2.0, sub-block 1, 0 loops for ever.
void PutLoopForever(GifFileType* gif, const GifOutput& sink, const std::string& path) {
  static const GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoops[] = {1, 0, 0};
  Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif, sink, path);
  Check(EGifPutExtensionBlock(gif, sizeof kName, kName), gif, sink, path);
  Check(EGifPutExtensionBlock(gif, sizeof kLoops, kLoops), gif, sink, path);
  Check(EGifPutExtensionTrailer(gif), gif, sink, path);
}

}  // namespace

void CheckGifSize(const std::string& path, std::int64_t width, std::int64_t height) {
  CheckPictureSize(path, width, height, "GIF", kLargestGifSide);
}

void WriteLensViewGif(Sink& to, const std::string& path, const std::vector<GreyImage>& views, int delay_centiseconds) {
  if (views.empty()) throw FileError("Cannot write the picture \"" + path + "\": there are no views to show");
  const std::int64_t width = views.front().width, height = views.front().height;
  CheckGifSize(path, width, height);
  for (const GreyImage& view : views)
    if (view.width != width || view.height != height ||
        view.pixels.size() != static_cast<std::size_t>(width * height))
      throw FileError("Cannot write the picture \"" + path + "\": its views differ in size");
  if (delay_centiseconds < 1 || delay_centiseconds > 65535)
    throw FileError("Cannot write the picture \"" + path + "\": a frame is shown for 1 to 65535 hundredths of a "
                    "second, not " + std::to_string(delay_centiseconds));

  // Angles 1..n, then n-1 back to 2: the loop returns to 1 without showing an end twice.
  std::vector<std::size_t> order;
  for (std::size_t a = 0; a < views.size(); ++a) order.push_back(a);
  for (std::size_t a = views.size() - 1; a-- > 1;) order.push_back(a);

  GifOutput sink{BufferedWriter(to), nullptr};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&sink, WriteBytes, &error));
  if (!gif) Fail(path, error);
  EGifSetGifVersion(gif.get(), true);  // the loop and the delays are GIF89a's

  GifColorType greys[256];
  for (int i = 0; i < 256; ++i) greys[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
  std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(256, greys));
  if (!map) throw ResourceError(ResourceError::kOutOfMemory);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  Check(EGifPutScreenDesc(gif.get(), w, h, 8, 255, map.get()), gif.get(), sink, path);
  PutLoopForever(gif.get(), sink, path);

  GraphicsControlBlock timing{DISPOSAL_UNSPECIFIED, false, delay_centiseconds, NO_TRANSPARENT_COLOR};
  GifByteType timing_bytes[4];
  const std::size_t timing_length = EGifGCBToExtension(&timing, timing_bytes);
  // The encoder masks each line in place, so it gets a copy rather than the view's own row.
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (std::size_t a : order) {
    Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(timing_length), timing_bytes),
          gif.get(), sink, path);
    Check(EGifPutImageDesc(gif.get(), 0, 0, w, h, false, nullptr), gif.get(), sink, path);
    const std::uint8_t* pixels = views[a].pixels.data();
    for (std::int64_t y = 0; y < height; ++y) {
      std::copy(pixels + y * width, pixels + (y + 1) * width, line.begin());
      Check(EGifPutLine(gif.get(), line.data(), w), gif.get(), sink, path);
    }
  }
  // Closing writes the trailer; a failure to write it shows only in the sink.
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR && !sink.failure) Fail(path, error);
  if (sink.failure) std::rethrow_exception(sink.failure);
  sink.writer.Flush();
}

}  // namespace chart
