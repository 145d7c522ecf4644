#include "files/compressed_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "drawing/renderer.h"
#include "files/turned_rows.h"
#include "message_of.h"
#include "parameters/errors.h"
#include "tagwright.h"
#include "temp_folder.h"
#include "tiff_reader.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

// The file as libtiff reads it back; a file it cannot open or read fails the test.
TiffFile Read(const std::string& path) {
  TiffFile file = ReadTiff(path);
  EXPECT_EQ(file.error, "");
  return file;
}

class CompressedFile : public TempFolderTest {
protected:
  // Written the way the command does: the caller opens, and closes, the descriptor.
  std::string Write(const std::string& name, PageRows& rows, Compression method, const SaveProgress& progress = {}) {
    const std::string path = PathOf(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    EXPECT_GE(fd, 0);
    WriteCompressedChart(fd, path, rows, 100, method, progress);
    EXPECT_EQ(::close(fd), 0);
    return path;
  }
};

// Every pixel of the file against the page as the rows hold it: the page, upright or turned.
void ExpectPixels(const TiffFile& file, std::int64_t width, std::int64_t height,
                  const std::function<bool(std::int64_t, std::int64_t)>& page_black, const std::string& what) {
  ASSERT_EQ(file.width, width) << what;
  ASSERT_EQ(file.height, height) << what;
  ASSERT_EQ(file.rows.size(), static_cast<std::size_t>(height)) << what;
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x)
      if (file.Bit(x, y) != page_black(x, y)) {
        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") differs";
        return;
      }
}

const struct Method {
  Compression method;
  const char* word;
  std::uint16_t tag;
} kMethods[] = {
    {Compression::None, "none", COMPRESSION_NONE},
    {Compression::Deflate, "deflate", COMPRESSION_ADOBE_DEFLATE},
    {Compression::Lzw, "lzw", COMPRESSION_LZW},
    {Compression::PackBits, "packbits", COMPRESSION_PACKBITS},
    {Compression::G4, "g4", COMPRESSION_CCITTFAX4},
};

TEST(ParseCompression, TakesTheFiveWordsOnly) {
  for (const Method& m : kMethods) EXPECT_EQ(ParseCompression(m.word), m.method) << m.word;
  EXPECT_EQ(MessageOf([] { ParseCompression("zip"); }),
            "'zip' is not a compression method: use none, deflate, lzw, packbits or g4");
  for (const char* bad : {"", "G4", "Deflate", " lzw", "packbits ", "g3"})
    EXPECT_THROW(ParseCompression(bad), ChartError) << '"' << bad << '"';
}

TEST(NeedsBigTiff, WhenRawPixelsWithRoomCouldPassFourGiB) {
  const struct {
    std::int64_t width, height;
    bool big;
  } cases[] = {
      {9, 3, false},
      {0, 3, false},
      {116000, 168000, false},  // 58 x 84 cm at 5080 DPI, 2.4 GB
      {168000, 116000, false},  // the same turned
      {200000, 160000, false},  // 4.0 GB: room to spare
      {200000, 170000, true},   // 4.25 GB: a page that does not compress would pass
      {232000, 168000, true},   // 4.9 GB
      {1, 4294967295, true},    // one byte a row, 4 GiB - 1
  };
  for (const auto& c : cases) EXPECT_EQ(NeedsBigTiff(c.width, c.height), c.big) << c.width << " x " << c.height;
}

TEST_F(CompressedFile, EveryMethodKeepsTheChartsPixelsAndTags) {
  Raster page;
  DrawTestChart(100, 58, page, 210000, 290000, 750000, 1000);
  const std::string uncompressed = PathOf("uncompressed.tiff");
  WriteChartFile(uncompressed, page, 100);
  const TiffFile reference = Read(uncompressed);
  ASSERT_EQ(reference.height, page.Height());

  // The sheet lying across: drawn for 29 x 21 cm, then turned.
  Raster across;
  DrawTestChart(100, 42, across, 290000, 210000, 750000, 1000);

  const std::regex date_time(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)");
  for (const Method& m : kMethods) {
    UprightRows upright(page);
    const TiffFile file = Read(Write(std::string(m.word) + ".tiff", upright, m.method));
    ExpectPixels(file, page.Width(), page.Height(), [&](std::int64_t x, std::int64_t y) { return reference.Bit(x, y); },
                 std::string(m.word) + " against the uncompressed file");
    EXPECT_EQ(file.compression, m.tag) << m.word;
    EXPECT_EQ(file.photometric, PHOTOMETRIC_MINISWHITE) << m.word;
    EXPECT_EQ(file.resolution_unit, RESUNIT_INCH) << m.word;
    EXPECT_EQ(file.x_resolution, 100.0f) << m.word;
    EXPECT_EQ(file.y_resolution, 100.0f) << m.word;
    EXPECT_EQ(file.software, reference.software) << m.word;
    EXPECT_EQ(file.software.size(), tagwright::kSoftwareLength) << m.word;
    EXPECT_TRUE(std::regex_match(file.date_time, date_time)) << m.word << ": " << file.date_time;

    TurnedRows turned(across);
    const TiffFile turned_file = Read(Write(std::string(m.word) + "_turned.tiff", turned, m.method));
    ExpectPixels(turned_file, across.Height(), across.Width(),
                 [&](std::int64_t x, std::int64_t y) { return across.Pixel(y, across.Height() - 1 - x) == Colour::Black; },
                 std::string(m.word) + " turned");
  }
}

TEST_F(CompressedFile, SmallPageReportsProgressAndKeepsItsCorners) {
  Raster page(9, 3);
  page.Fill();
  page.SetPixel(8, 0, Colour::Black);
  page.SetPixel(0, 2, Colour::Black);
  for (const Method& m : kMethods) {
    UprightRows rows(page);
    std::vector<int> progress;
    const TiffFile file = Read(Write(m.word, rows, m.method, [&](int p) { progress.push_back(p); }));
    ExpectPixels(file, 9, 3, [&](std::int64_t x, std::int64_t y) { return page.Pixel(x, y) == Colour::Black; }, m.word);
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 67})) << m.word;
  }
}

TEST_F(CompressedFile, AFullDiskIsAStreamWriteErrorWithTheSystemsReason) {
  Raster page;
  DrawTestChart(100, 58, page, 210000, 290000, 750000, 1000);
  for (const Method& m : kMethods) {
    const int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    UprightRows rows(page);
    testing::internal::CaptureStderr();
    try {
      WriteCompressedChart(fd, "/dev/full", rows, 100, m.method);
      ADD_FAILURE() << m.word << ": no error";
    } catch (const WriteError& e) {
      EXPECT_STREQ(e.what(), "Stream write error") << m.word;
      EXPECT_EQ(e.Cause(), "No space left on device") << m.word;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << m.word;
    EXPECT_EQ(::close(fd), 0) << m.word << ": the descriptor stays the caller's";
  }
}

TEST_F(CompressedFile, ChartsNoFileCanHoldAreRefusedBeforeWriting) {
  const std::string path = PathOf("refused.tiff");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  Raster empty;
  UprightRows no_rows(empty);
  EXPECT_EQ(MessageOf([&] { WriteCompressedChart(fd, path, no_rows, 100, Compression::G4); }),
            "The chart has no pixels (width or height 0): there is nothing to save");
  Raster page(9, 3);
  UprightRows rows(page);
  EXPECT_EQ(MessageOf([&] { WriteCompressedChart(fd, path, rows, 0, Compression::Deflate); }),
            "Cannot save at 0 DPI: the file's resolution must lie between 1 and 429496 DPI");
  EXPECT_EQ(fs::file_size(path), 0u);
  ::close(fd);
}

}  // namespace
}  // namespace chart
