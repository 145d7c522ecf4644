#include "files/compressed_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "drawing/renderer.h"
#include "files/compressed_writer.h"
#include "file_size_limit.h"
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
    DescriptorSink sink(fd);
    WriteCompressedChart(sink, path, rows, {100, 100}, Orientation::Vertical, method, progress);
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

// The rows a file of the page holds, as the uncompressed writer makes them.
std::vector<std::vector<std::uint8_t>> FileRowsOf(const Raster& page) {
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(page.Height()));
  UprightRows source(page);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    rows[y].resize(source.RowBytes());
    source.MakeFileRow(static_cast<std::int64_t>(y), rows[y].data());
  }
  return rows;
}

// The page written by `method` on `threads` encoding threads into `path`, read back.
TiffFile WrittenOn(int threads, const Raster& page, Compression method, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  EXPECT_GE(fd, 0) << path;
  UprightRows rows(page);
  DescriptorSink sink(fd);
  WriteCompressedChartOn(threads, sink, path, rows, {100, 100}, Orientation::Vertical, method);
  ::close(fd);
  return Read(path);
}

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
  WriteChartFile(uncompressed, page, {100, 100});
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
    EXPECT_EQ(file.rows_per_strip, 262144 / ((page.Width() + 7) / 8)) << m.word << ": strips of 256 KiB of rows";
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

// Told once for each value, not once a row, as the uncompressed file tells it: a page of many
// more rows than values.
TEST_F(CompressedFile, ProgressOnceForEachValue) {
  Raster page(8, 1000);
  page.Fill();
  std::vector<int> each(101);
  std::iota(each.begin(), each.end(), 0);
  for (const Method& m : kMethods) {
    UprightRows rows(page);
    std::vector<int> progress;
    Write(std::string("tall ") + m.word, rows, m.method, [&](int p) { progress.push_back(p); });
    EXPECT_EQ(progress, each) << m.word;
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
      DescriptorSink sink(fd);
      WriteCompressedChart(sink, "/dev/full", rows, {100, 100}, Orientation::Vertical, m.method);
      ADD_FAILURE() << m.word << ": no error";
    } catch (const WriteError& e) {
      EXPECT_STREQ(e.what(), "Stream write error") << m.word;
      EXPECT_EQ(e.Cause(), "No space left on device") << m.word;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << m.word;
    EXPECT_EQ(::close(fd), 0) << m.word << ": the descriptor stays the caller's";
  }
}

// A size checked for one page writes no other page's rows, which its header would misdescribe.
TEST_F(CompressedFile, RowsOfAnotherSizeThanCheckedWriteNothing) {
  Raster page(9, 3);
  UprightRows rows(page);
  const std::function<void(Sink&)> writers[] = {
      [&](Sink& sink) { WriteChart(sink, rows, CheckChartFile(9, 4, {100, 100}, Orientation::Vertical)); },
      [&](Sink& sink) {
        WriteCompressedChart(sink, "other.tiff", rows, CheckCompressedChart(10, 3, {100, 100}, Orientation::Vertical),
                             Compression::Deflate);
      },
  };
  for (const auto& write : writers) {
    MemorySink sink;
    EXPECT_EQ(MessageOf([&] { write(sink); }), "The rows are not of the size the chart file was checked for");
    EXPECT_EQ(sink.Bytes(), "");
  }
}

TEST_F(CompressedFile, ChartsNoFileCanHoldAreRefusedBeforeWriting) {
  const std::string path = PathOf("refused.tiff");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  DescriptorSink sink(fd);
  Raster empty;
  UprightRows no_rows(empty);
  const Orientation upright = Orientation::Vertical;
  EXPECT_EQ(MessageOf([&] { WriteCompressedChart(sink, path, no_rows, {100, 100}, upright, Compression::G4); }),
            "The chart has no pixels (width or height 0): there is nothing to save");
  Raster page(9, 3);
  UprightRows rows(page);
  EXPECT_EQ(MessageOf([&] { WriteCompressedChart(sink, path, rows, {0, 0}, upright, Compression::Deflate); }),
            "Cannot save at 0 DPI: the file's resolution must lie between 1 and 429496 DPI");
  EXPECT_EQ(fs::file_size(path), 0u);
  ::close(fd);
}

// Many strips, each row unlike the next except where one repeats the row above, and a short last
// strip: a strip written out of its place, or encoded from another's rows, shows on any number of
// encoding threads.
TEST_F(CompressedFile, ManyStripsComeBackInTheirPlacesOnAnyNumberOfThreads) {
  Raster page(200000, 95);  // 25000 bytes a row: strips of 10 rows, the last of 5
  page.Fill();
  for (std::int64_t y = 0; y < page.Height(); ++y) {
    if (y % 4 == 3) {
      page.CopyRect({0, y, page.Width(), y + 1}, page, {0, y - 1, page.Width(), y});
      continue;
    }
    for (std::int64_t x = y; x < page.Width(); x += 37 + y % 5) page.SetPixel(x, y, Colour::Black);
    page.brush = Colour::Black;
    page.FillRect({0, y, 100 + 50 * y, y + 1});  // the bar's length tells the row
    page.brush = Colour::White;
  }
  const std::vector<std::vector<std::uint8_t>> expected = FileRowsOf(page);
  for (const Method& m : kMethods) {
    for (int threads : {0, 1, 2, 3}) {
      const std::string what = std::string(m.word) + " on " + std::to_string(threads) + " threads";
      const TiffFile file = WrittenOn(threads, page, m.method, PathOf(what + ".tiff"));
      EXPECT_EQ(file.rows_per_strip, 10u) << what;
      EXPECT_TRUE(file.rows == expected) << what;
    }
  }
}

// Each strip's bytes as the file holds them, before any decoding: a strip encoded from more rows
// than it has shows here, though a reader decodes only the rows it needs.
std::vector<std::vector<std::uint8_t>> RawStrips(const std::string& path) {
  std::vector<std::vector<std::uint8_t>> strips;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return strips;
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFGetStrileByteCount(tif, s)));
    if (TIFFReadRawStrip(tif, s, raw.data(), static_cast<tmsize_t>(raw.size())) != static_cast<tmsize_t>(raw.size()))
      raw.clear();
    strips.push_back(std::move(raw));
  }
  TIFFClose(tif);
  return strips;
}

// The strips libtiff makes of the file's rows by itself, `rows_per_strip` rows at a time.
std::vector<std::vector<std::uint8_t>> StripsEncodedByLibtiff(const std::vector<std::vector<std::uint8_t>>& rows,
                                                              std::uint32_t width, std::uint16_t method,
                                                              std::uint32_t rows_per_strip, const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows.size()));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, method);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  for (std::size_t first = 0, strip = 0; first < rows.size(); first += rows_per_strip, ++strip) {
    std::vector<std::uint8_t> data;
    for (std::size_t y = first; y < std::min(rows.size(), first + rows_per_strip); ++y)
      data.insert(data.end(), rows[y].begin(), rows[y].end());
    TIFFWriteEncodedStrip(tif, static_cast<tstrip_t>(strip), data.data(), static_cast<tmsize_t>(data.size()));
  }
  TIFFClose(tif);
  return RawStrips(path);
}

// Strips of 10 rows that repeat the strip before, repeat one further back, or match the strip
// before only in their first rows or in all rows but the last, and a short last strip that begins
// as the one before: a strip takes the encoded bytes of the one before only when all its rows are
// those rows, on any number of encoding threads. Each strip holds the bytes libtiff encodes from
// its rows alone, so a short strip given a whole strip's encoding shows though its pixels read.
TEST_F(CompressedFile, StripsThatRepeatOrOnlyBeginAlikeKeepTheirRows) {
  // Each kind of row unlike every other: a bar whose length tells the kind, and dots.
  const auto draw = [](Raster& page, std::int64_t y, int kind) {
    for (std::int64_t x = kind; x < page.Width(); x += 29 + kind % 7) page.SetPixel(x, y, Colour::Black);
    page.brush = Colour::Black;
    page.FillRect({0, y, 100 + 300 * kind, y + 1});
    page.brush = Colour::White;
  };
  const std::vector<int> a{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<int> first_alike{0, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const std::vector<int> last_unlike{0, 1, 2, 3, 4, 5, 6, 7, 8, 19};
  const std::vector<int> short_start{0, 1, 2, 3, 4};
  std::vector<int> kinds;
  for (const std::vector<int>* strip : {&a, &a, &a, &first_alike, &first_alike, &a, &last_unlike, &a, &short_start})
    kinds.insert(kinds.end(), strip->begin(), strip->end());
  Raster page(200000, static_cast<std::int64_t>(kinds.size()));  // 25000 bytes a row: strips of 10 rows
  page.Fill();
  for (std::size_t y = 0; y < kinds.size(); ++y) draw(page, static_cast<std::int64_t>(y), kinds[y]);
  const std::vector<std::vector<std::uint8_t>> expected = FileRowsOf(page);
  std::vector<std::vector<std::vector<std::uint8_t>>> by_libtiff;
  for (const Method& m : kMethods)
    by_libtiff.push_back(StripsEncodedByLibtiff(expected, 200000, m.tag, 10, PathOf(std::string("libtiff ") + m.word)));
  for (const Method& m : kMethods) {
    for (int threads : {0, 1, 3}) {
      const std::string what = std::string(m.word) + " on " + std::to_string(threads) + " threads";
      const TiffFile file = WrittenOn(threads, page, m.method, PathOf("alike " + what + ".tiff"));
      ASSERT_EQ(file.rows_per_strip, 10u) << what;
      ASSERT_EQ(file.rows.size(), expected.size()) << what;
      for (std::size_t y = 0; y < expected.size(); ++y)
        if (file.rows[y] != expected[y]) {
          ADD_FAILURE() << what << ": row " << y << " differs";
          break;
        }
      EXPECT_TRUE(RawStrips(PathOf("alike " + what + ".tiff")) == by_libtiff[&m - kMethods]) << what;
    }
  }
}

// In a child process: writes the page under a file-size limit one byte below its finished size,
// and ends with 0 after a WriteError that left the file short.
[[noreturn]] void WriteUnderSizeLimit(const Raster& page, Compression method, std::uintmax_t finished,
                                      const std::string& path) {
  const FileSizeLimit limit(finished - 1);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  UprightRows rows(page);
  DescriptorSink sink(fd);
  try {
    WriteCompressedChart(sink, path, rows, {100, 100}, Orientation::Vertical, method);
  } catch (const WriteError& e) {
    std::fprintf(stderr, "WriteError: %s", e.Cause().c_str());
    std::exit(fs::file_size(path) < finished ? 0 : 1);
  }
  std::exit(2);
}

// In a child process: writes a page of 8 rows of 128 KiB each, whose strips and encoders need more
// than the memory the process freed before could serve, with the address space let grow 1 MiB at
// a time from what the process holds. Ends with 0 once the page is written after at least one "Out of memory", and with
// another status at any other error.
[[noreturn]] void WriteUnderGrowingMemory(Compression method, const std::string& path) {
  Raster page(std::int64_t{1} << 20, 8);
  page.Fill();
  for (std::int64_t x = 0; x < page.Width(); x += 4099) page.SetPixel(x, x % 8, Colour::Black);
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // Whether the page was written with room bytes to spare; any error but "Out of memory" ends.
  const auto written_with = [&](std::uint64_t room) {
    const rlimit space{used + room, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &space);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    UprightRows rows(page);
    DescriptorSink sink(fd);
    try {
      WriteCompressedChart(sink, path, rows, {100, 100}, Orientation::Vertical, method);
      ::close(fd);
      return true;
    } catch (const ResourceError& e) {
      if (std::string(e.what()) != ResourceError::kOutOfMemory) std::exit(3);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "with %llu bytes to spare: %s", static_cast<unsigned long long>(room), e.what());
      std::exit(4);
    }
    ::close(fd);
    return false;
  };
  constexpr std::uint64_t kStep = 1 << 20, kFineStep = 16 << 10;
  std::uint64_t room = 0;
  while (!written_with(room))
    if ((room += kStep) > (std::uint64_t{128} << 20)) std::exit(5);
  if (room == 0) std::exit(1);  // nothing was refused: the limit tested nothing
  // The last megabyte again in small steps, where libtiff's own smaller blocks run short.
  for (std::uint64_t fine = room - kStep; fine < room; fine += kFineStep) written_with(fine);
  std::fprintf(stderr, "written after Out of memory");
  std::exit(0);
}

// A chart that is written but for its last bytes, or that memory runs short for, is an error and
// never a finished file. Each limit is set in a child process of its own.
TEST_F(CompressedFile, LimitsTheSystemSetsAreErrorsNeverAFinishedFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose heap holds little to reuse
  Raster page;
  DrawTestChart(100, 58, page, 210000, 290000, 750000, 1000);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.word);
    UprightRows whole(page);
    const std::uintmax_t finished = fs::file_size(Write("whole.tiff", whole, m.method));
    // The directory comes last: a limit one byte short of the whole file cuts it.
    EXPECT_EXIT(WriteUnderSizeLimit(page, m.method, finished, PathOf("cut.tiff")), ::testing::ExitedWithCode(0),
                "WriteError: File too large");
#if defined(__SANITIZE_ADDRESS__)
    continue;  // the address sanitizer's shadow memory takes no address space limit
#endif
    // Short of memory anywhere, in the rows, the encoders or libtiff's codec state, the job is
    // "Out of memory"; threads that cannot be had leave their strips to the writing thread.
    EXPECT_EXIT(WriteUnderGrowingMemory(m.method, PathOf("memory.tiff")), ::testing::ExitedWithCode(0),
                "written after Out of memory");
  }
}

// Sides are checked before any row is asked for: up to 2^32 - 1 pixels, which the TIFF tags hold.
TEST_F(CompressedFile, SidesPastWhatTheTagsHoldAreRefusedBeforeWriting) {
  struct SizeOnlyRows : PageRows {
    SizeOnlyRows(std::int64_t w, std::int64_t h) : width(w), height(h) {}
    std::int64_t Width() const override { return width; }
    std::int64_t Height() const override { return height; }
    const std::uint8_t* Row(std::int64_t) override {
      ADD_FAILURE() << "a row was asked for";
      static const std::uint8_t row[8] = {};
      return row;
    }
    std::int64_t width, height;
  };
  const std::string too_large = "The chart is too large for a TIFF file: a side passes 4294967295 pixels";
  const struct {
    std::int64_t width, height;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {4294967295, 1, nullptr},
      {1, 4294967295, nullptr},
      {4294967296, 1, too_large.c_str()},
      {1, 4294967296, too_large.c_str()},
      {0, 4294967296, "The chart has no pixels (width or height 0): there is nothing to save"},
  };
  const std::string path = PathOf("sides.tiff");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    if (!c.message) {
      EXPECT_NO_THROW(CheckCompressedChart(c.width, c.height, {5080, 5080}, Orientation::Vertical)) << size;
      continue;
    }
    SizeOnlyRows rows(c.width, c.height);
    DescriptorSink sink(fd);
    EXPECT_EQ(MessageOf([&] {
                WriteCompressedChart(sink, path, rows, {5080, 5080}, Orientation::Vertical, Compression::Deflate);
              }),
              c.message)
        << size;
  }
  EXPECT_EQ(fs::file_size(path), 0u);
  ::close(fd);
}

// The module is found where the build keeps it; one that cannot be loaded is named. Where the
// program cannot tell its own place, the path is still absolute, never one read from the folder
// the program was started in.
TEST(TiffModule, IsFoundBesideTheProgramsAndNamedWhenMissing) {
  EXPECT_TRUE(fs::exists(TiffModulePath())) << TiffModulePath();
  EXPECT_TRUE(fs::path(TiffModulePath()).is_absolute()) << TiffModulePath();
  const fs::path installed = TiffModulePath("/nonexistent/exe");
  EXPECT_TRUE(installed.is_absolute()) << installed;
  EXPECT_EQ(installed.filename(), fs::path(TiffModulePath()).filename());
  const std::string missing = "/nonexistent/pitchgrid-tiff.so";
  try {
    LoadTiffModule(missing);
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot load the TIFF module \"" + missing + "\""), std::string::npos)
        << e.what();
  }
}

// The module cut short, each check seen by its whole message: cut inside what the loader maps, the
// segment it would map past the end is named with the file's size; cut just after the last such
// segment, the section headers beyond it are missed; cut inside the program headers, those.
TEST_F(CompressedFile, AModuleCutShortIsRefusedByEachCheck) {
  std::ifstream in(TiffModulePath(), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  ElfW(Ehdr) header;
  ASSERT_GT(bytes.size(), sizeof header);
  std::memcpy(&header, bytes.data(), sizeof header);
  std::uint64_t mapped = 0;  // where the loaded segments end
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) mapped = std::max<std::uint64_t>(mapped, segment.p_offset + segment.p_filesz);
  }
  ASSERT_LT(mapped, header.e_shoff) << "the section headers lie after the loaded segments";
  const std::string copy = PathOf("pitchgrid-tiff.so");
  const struct {
    std::size_t size;
    std::string why;  // a regex of the reason
  } cases[] = {
      {bytes.size() / 2, "it is truncated \\(" + std::to_string(bytes.size() / 2) + " bytes, where its contents reach [0-9]+\\)"},
      {static_cast<std::size_t>(mapped), "it is truncated"},
      {static_cast<std::size_t>(header.e_phoff + sizeof(ElfW(Phdr))), "it is truncated"},
  };
  for (const auto& c : cases) {
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes.substr(0, c.size);
    try {
      LoadTiffModule(copy);
      ADD_FAILURE() << "loaded, cut at " << c.size;
    } catch (const FileError& e) {
      EXPECT_EQ(e.kind(), FileError::Kind::TiffModule);
      EXPECT_TRUE(std::regex_match(e.what(), std::regex("Cannot load the TIFF module \"" + copy +
                                                        "\" that writes compressed charts: " + c.why)))
          << e.what();
      const std::string what = e.what();
      std::smatch m;
      if (std::regex_search(what, m, std::regex("reach ([0-9]+)\\)$"))) {
        EXPECT_GT(std::stoull(m[1]), c.size) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace chart
