#include "files/gif_file.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rows_of.h"
#include "drawing/renderer.h"
#include "files/png_file.h"
#include "pictures/lens_view.h"
#include "message_of.h"
#include "core/errors.h"
#include "temp_folder.h"

namespace chart {
namespace {

class GifFile : public TempFolderTest {
protected:
  // Writes views through a descriptor of a new file, as the command does, and returns its path.
  std::string Write(const std::vector<GreyImage>& views, const std::string& name = "view.gif") {
    const std::string path = PathOf(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    EXPECT_GE(fd, 0);
    DescriptorSink sink(fd);
    WriteLensViewGif(sink, path, views);
    EXPECT_EQ(::close(fd), 0);
    return path;
  }
};

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using ReadGif = std::unique_ptr<GifFileType, GifCloser>;

// The whole file read back by giflib's own decoder.
ReadGif Read(const std::string& path) {
  int error = 0;
  ReadGif gif(DGifOpenFileName(path.c_str(), &error));
  EXPECT_TRUE(gif) << GifErrorString(error);
  if (gif) {
    EXPECT_EQ(DGifSlurp(gif.get()), GIF_OK) << GifErrorString(gif->Error);
  }
  return gif;
}

// A lopsided view: a grey ramp through all 256 greys from a corner, with the view's number in
// the first pixel, so that no two views, no flip and no shift look alike.
GreyImage Ramp(int view, std::int64_t width, std::int64_t height) {
  GreyImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height))};
  for (std::int64_t i = 0; i < width * height; ++i) image.pixels[i] = static_cast<std::uint8_t>((i * 7 + view * 31) % 256);
  if (!image.pixels.empty()) image.pixels[0] = static_cast<std::uint8_t>(view);
  return image;
}

// Frames sweep the angle out and back (1..n then n-1..2), each the view's greys exactly, shown
// 0.12 s, in a file that loops forever.
TEST_F(GifFile, SweepsTheViewsOutAndBackForEver) {
  struct Case {
    int views;
    std::vector<int> frames;
  } cases[] = {{1, {0}}, {2, {0, 1}}, {3, {0, 1, 2, 1}}, {8, {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1}}};
  for (const Case& c : cases) {
    std::vector<GreyImage> views;
    for (int a = 0; a < c.views; ++a) views.push_back(Ramp(a, 37, 11));
    const ReadGif gif = Read(Write(views));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->SWidth, 37);
    EXPECT_EQ(gif->SHeight, 11);
    ASSERT_TRUE(gif->SColorMap);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    for (int i = 0; i < 256; ++i) {
      const GifColorType& colour = gif->SColorMap->Colors[i];
      ASSERT_TRUE(colour.Red == i && colour.Green == i && colour.Blue == i) << "grey " << i;
    }
    ASSERT_EQ(gif->ImageCount, static_cast<int>(c.frames.size())) << c.views << " views";
    for (int k = 0; k < gif->ImageCount; ++k) {
      const SavedImage& frame = gif->SavedImages[k];
      ASSERT_TRUE(frame.ImageDesc.Width == 37 && frame.ImageDesc.Height == 11 && !frame.ImageDesc.Interlace);
      const std::vector<std::uint8_t>& expected = views[c.frames[k]].pixels;
      EXPECT_EQ(std::memcmp(frame.RasterBits, expected.data(), expected.size()), 0)
          << c.views << " views, frame " << k << " starts with " << int(frame.RasterBits[0]);
      GraphicsControlBlock timing;
      ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), k, &timing), GIF_OK);
      EXPECT_EQ(timing.DelayTime, kLensViewGifDelay);
      EXPECT_EQ(timing.TransparentColor, NO_TRANSPARENT_COLOR);
    }
    // The loop: NETSCAPE2.0 and its sub-block 1 with a count of 0, before the first frame.
    const SavedImage& first = gif->SavedImages[0];
    bool loops = false;
    for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
      const ExtensionBlock& name = first.ExtensionBlocks[e];
      const ExtensionBlock& count = first.ExtensionBlocks[e + 1];
      loops = loops || (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
                        std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && count.Function == CONTINUE_EXT_FUNC_CODE &&
                        count.ByteCount == 3 && count.Bytes[0] == 1 && count.Bytes[1] == 0 && count.Bytes[2] == 0);
    }
    EXPECT_TRUE(loops) << c.views << " views";
  }
}

// The lens view's own frames come back as they were made: the view, its title, labels and marker.
TEST_F(GifFile, CarriesTheLensViewFrames) {
  const ChartLayout chart = LayOutChart({60000, 40000, 300, 750000, 8, 1000});
  Raster page;
  DrawTestChart(chart, page);
  const LensViewLayout layout = LayOutLensView(chart, 75.1, LensViewForm::Frames);
  const std::vector<GreyImage> frames = MakeLensViewPictures(RowsOf(page), layout);
  const ReadGif gif = Read(Write(frames));
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->ImageCount, 2 * kLensViewAngles - 2);
  EXPECT_EQ(gif->SWidth, layout.width);
  EXPECT_EQ(gif->SHeight, layout.height);
  for (int k : {0, 3, 7, 13}) {
    const std::vector<std::uint8_t>& expected = frames[k < kLensViewAngles ? k : 2 * kLensViewAngles - 2 - k].pixels;
    EXPECT_EQ(std::memcmp(gif->SavedImages[k].RasterBits, expected.data(), expected.size()), 0) << "frame " << k;
  }
}

// A full disk is the system's write error with its cause, and the descriptor stays the caller's;
// what a GIF cannot hold is refused before a byte is written.
TEST_F(GifFile, RefusesWhatItCannotWrite) {
  const std::vector<GreyImage> views{Ramp(0, 300, 200), Ramp(1, 300, 200)};
  const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
  ASSERT_GE(full, 0);
  DescriptorSink full_sink(full);
  try {
    WriteLensViewGif(full_sink, "/dev/full", views);
    ADD_FAILURE() << "no error";
  } catch (const WriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
    EXPECT_EQ(e.Cause(), "No space left on device");
  }
  EXPECT_EQ(::close(full), 0);

  const std::string path = PathOf("refused.gif");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  DescriptorSink sink(fd);
  const std::string cannot = "Cannot write the picture \"" + path + "\": ";
  struct Case {
    std::vector<GreyImage> views;
    int delay;
    std::string message;
  } cases[] = {
      {{}, 12, "there are no views to show"},
      {{Ramp(0, 0, 5)}, 12, "0 x 5 pixels is not a size a GIF file can hold (1 to 65535 a side)"},
      {{Ramp(0, 65536, 1)}, 12, "65536 x 1 pixels is not a size a GIF file can hold (1 to 65535 a side)"},
      {{Ramp(0, 4, 3), Ramp(1, 3, 4)}, 12, "its views differ in size"},
      {{Ramp(0, 4, 3)}, 0, "a frame is shown for 1 to 65535 hundredths of a second, not 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageOf([&] { WriteLensViewGif(sink, path, c.views, c.delay); }), cannot + c.message);
  EXPECT_EQ(::lseek(fd, 0, SEEK_END), 0) << "nothing written";
  EXPECT_EQ(::close(fd), 0);
}

// A size a picture file cannot hold is one kind of refusal, whichever format refuses it, so a
// front end tells the same for both.
TEST(PictureSize, PngAndGifRefuseAsOneKind) {
  struct Case {
    void (*check)(const std::string&, std::int64_t, std::int64_t);
    std::int64_t width, height;
  } cases[] = {{CheckGifSize, 0, 5}, {CheckGifSize, 65536, 1}, {CheckPngSize, 3, 0},
               {CheckPngSize, 1, kLargestPngSide + 1}};
  for (const Case& c : cases) {
    try {
      c.check("p", c.width, c.height);
      ADD_FAILURE() << c.width << " x " << c.height << " passed";
    } catch (const FileError& e) {
      EXPECT_EQ(e.kind(), FileError::Kind::PictureSize) << e.what();
    }
  }
  EXPECT_EQ(MessageOf([] { CheckGifSize("p", 65535, 65535); }), "no error");
  EXPECT_EQ(MessageOf([] { CheckPngSize("p", 1, 1); }), "no error");
}

}  // namespace
}  // namespace chart
