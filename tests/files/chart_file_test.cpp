#include "files/chart_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <iterator>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "drawing/renderer.h"
#include "files/chart_file_pieces.h"
#include "files/sink.h"
#include "file_size_limit.h"
#include "message_of.h"
#include "core/errors.h"
#include "tagwright.h"
#include "temp_folder.h"
#include "tiff_reader.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = tagwright::HeaderBytes(tagwright::kBilevel);

std::vector<unsigned char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ChartFile : public TempFolderTest {};

// 9 x 3, one black pixel in the top-right corner and one at the bottom left.
Raster Lopsided() {
  Raster page(9, 3);
  page.Fill();
  page.SetPixel(8, 0, Colour::Black);
  page.SetPixel(0, 2, Colour::Black);
  return page;
}

TEST(ProposedFileName, FromLpiDpiAndWidthText) {
  struct Case {
    const char* lpi;
    std::int32_t dpi;
    const char* width;
    const char* name;
  } cases[] = {
      {"75", 1200, "21", "75i1200d21cm.tiff"},   {"75.5", 1200, "21", "76i1200d21cm.tiff"},
      {"76.5", 1200, "21", "76i1200d21cm.tiff"}, {"74.5", 1200, "21", "74i1200d21cm.tiff"},
      {"75", 1200, "21.0", "75i1200d21.0cm.tiff"}, {"75", 1200, "", "75i1200dcm.tiff"},
      {" 60 ", 0, " 29 ", "60i0d 29 cm.tiff"},
  };
  const Orientation upright = Orientation::Vertical;
  for (const Case& c : cases) EXPECT_EQ(ProposedFileName(c.lpi, {c.dpi, c.dpi}, upright, c.width), c.name);
  EXPECT_EQ(MessageOf([&] { ProposedFileName("abc", {1200, 1200}, upright, "21"); }),
            "'abc' is not a valid floating point value");
  EXPECT_EQ(MessageOf([&] { ProposedFileName("1e19", {1200, 1200}, upright, "21"); }),
            "Invalid floating point operation");
}

TEST_F(ChartFile, RowsAreInvertedAfterTheHeader) {
  const std::string path = PathOf("small.tiff");
  std::vector<int> progress;
  WriteChartFile(path, Lopsided(), {1200, 1200}, [&](int p) { progress.push_back(p); });
  const std::vector<unsigned char> bytes = Bytes(path);
  ASSERT_EQ(bytes.size(), kHeaderBytes + 3 * 2);
  EXPECT_EQ(bytes[0], 'I');
  const unsigned char* x_resolution = bytes.data() + tagwright::XResolutionOffset(tagwright::kBilevel);
  const std::uint32_t resolution =
      x_resolution[0] | x_resolution[1] << 8 | x_resolution[2] << 16 | std::uint32_t{x_resolution[3]} << 24;
  EXPECT_EQ(resolution, 12000000u);
  // Row 0: pixel 8 black -> 0x00 0x80 in the file; row 1 white; row 2: pixel 0 black.
  const unsigned char rows[] = {0x00, 0x80, 0x00, 0x00, 0x80, 0x00};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[kHeaderBytes + i] & (i % 2 ? 0x80 : 0xFF), rows[i]) << i;
  EXPECT_EQ(progress, (std::vector<int>{0, 33, 67}));
}

// Told once for each value, not once a row: the window's bar repaints on every call.
TEST_F(ChartFile, ProgressOnceForEachValue) {
  Raster page(8, 1000);
  page.Fill();
  std::vector<int> progress;
  WriteChartFile(PathOf("tall.tiff"), page, {1200, 1200}, [&](int p) { progress.push_back(p); });
  std::vector<int> each(101);
  std::iota(each.begin(), each.end(), 0);
  EXPECT_EQ(progress, each);
}

TEST_F(ChartFile, ReplacesAnExistingFile) {
  const std::string path = PathOf("again.tiff");
  std::ofstream(path) << std::string(5000, 'x');
  WriteChartFile(path, Lopsided(), {300, 300});
  EXPECT_EQ(fs::file_size(path), kHeaderBytes + 3 * 2);
}

TEST_F(ChartFile, DefaultChartReadsBackWithLibtiff) {
  Raster page;
  DrawTestChart(1200, 58, page, 210000, 290000, 750000, 1000);
  const std::string path = PathOf("75i1200d21cm.tiff");
  WriteChartFile(path, page, {1200, 1200});
  EXPECT_EQ(fs::file_size(path), kHeaderBytes + 13701u * 1241u);

  const TiffFile file = ReadTiff(path);
  ASSERT_EQ(file.error, "");
  EXPECT_EQ(file.width, 9921u);
  EXPECT_EQ(file.height, 13701u);
  EXPECT_EQ(file.photometric, PHOTOMETRIC_MINISWHITE);
  EXPECT_EQ(file.bits_per_sample, 1);
  EXPECT_FLOAT_EQ(file.x_resolution, 1200.0f);
  ASSERT_EQ(file.rows.size(), 13701u);
  ASSERT_EQ(file.rows[0].size(), 1241u);
  for (std::uint32_t y = 0; y < file.height; y += 97)
    for (std::uint32_t x = 0; x < file.width; x += 13)
      ASSERT_EQ(file.Bit(x, y), page.Pixel(x, y) == Colour::Black) << x << "," << y;
  for (const std::string& w : file.warnings) EXPECT_NE(w.find("contains null byte in value"), std::string::npos) << w;
}

// Rows go through the writer's 256 KiB buffer: rows that end past it, and a row wider than it,
// must come out whole and in order.
TEST_F(ChartFile, RowsAcrossAndWiderThanTheWritersBuffer) {
  struct Case {
    std::int64_t width, height;
  } cases[] = {{8003, 1100}, {8400000, 3}};
  std::mt19937_64 random(2);
  for (const Case& c : cases) {
    Raster page(c.width, c.height);
    for (std::int64_t y = 0; y < c.height; ++y)
      for (std::size_t w = 0; w < page.StrideWords(); ++w) page.RowWords(y)[w] = random();
    const std::string path = PathOf("wide.tiff");
    WriteChartFile(path, page, {600, 600});
    const std::vector<unsigned char> bytes = Bytes(path);
    const std::size_t row_bytes = page.RowBytes();
    ASSERT_EQ(bytes.size(), kHeaderBytes + row_bytes * static_cast<std::size_t>(c.height)) << c.width;
    for (std::int64_t y = 0; y < c.height; ++y) {
      const unsigned char* row = bytes.data() + kHeaderBytes + row_bytes * static_cast<std::size_t>(y);
      for (std::size_t i = 0; i < row_bytes; ++i)
        ASSERT_EQ(row[i], static_cast<unsigned char>(~page.Row(y)[i])) << c.width << " wide, row " << y << ", byte " << i;
    }
  }
}

// A writer that waits between pieces (the page's stream) gets the file WriteChart writes, in
// pieces of whole rows that fit the size asked for unless one row is longer, and then only empty
// ones.
TEST(ChartFilePieces, TheFileInPiecesOfWholeRows) {
  constexpr std::size_t kDefault = ChartFilePieces::kPieceBytes;
  struct Case {
    std::int64_t width, height;
    std::size_t piece_bytes;
  } cases[] = {{9, 3, kDefault},     {8003, 1100, kDefault}, {8400000, 3, kDefault}, {8003, 1100, 4 << 20},
               {8003, 5, 1500},       // rows of 1001 bytes: one a piece, the first with the header
               {8003, 20, kHeaderBytes + 7 * 1001}};  // the header and 7 rows fill the first piece exactly
  // Both writes carry the same DateTime even where they fall in different seconds.
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  std::mt19937_64 random(3);
  for (const Case& c : cases) {
    Raster page(c.width, c.height);
    for (std::int64_t y = 0; y < c.height; ++y)
      for (std::size_t w = 0; w < page.StrideWords(); ++w) page.RowWords(y)[w] = random();
    UprightRows rows(page), again(page);
    MemorySink written;
    WriteChart(written, rows, {600, 300}, Orientation::Vertical);

    std::vector<int> progress;
    // The progress given lives no longer than the call: the pieces keep their own.
    ChartFilePieces pieces(again, CheckChartFile(c.width, c.height, {600, 300}, Orientation::Vertical),
                           [&](int p) { progress.push_back(p); }, c.piece_bytes);
    EXPECT_EQ(pieces.FileBytes(), written.Bytes().size()) << c.width;
    std::string joined;
    const std::size_t most = std::max(c.piece_bytes, kHeaderBytes + page.RowBytes());
    for (std::span<const std::uint8_t> piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
      const std::size_t rows_bytes = piece.size() - (joined.empty() ? kHeaderBytes : 0);
      EXPECT_EQ(rows_bytes % page.RowBytes(), 0u) << c.width;
      EXPECT_LE(piece.size(), most) << c.width;
      joined.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      // Full: a piece ends where the next row would not fit, or with the last row.
      if (joined.size() < written.Bytes().size()) {
        EXPECT_GT(piece.size() + page.RowBytes(), most) << c.width;
      }
    }
    EXPECT_TRUE(joined == written.Bytes()) << c.width;
    EXPECT_TRUE(pieces.Next().empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.size(), static_cast<std::size_t>(std::min<std::int64_t>(c.height, 101)));
  }
  unsetenv("SOURCE_DATE_EPOCH");
}

TEST_F(ChartFile, ErrorsLeaveNoFileOrWhatWasWritten) {
  const std::string missing = PathOf("no-such-folder/x.tiff");
  EXPECT_EQ(MessageOf([&] { WriteChartFile(missing, Lopsided(), {1200, 1200}); }),
            "Cannot create file \"" + missing + "\". No such file or directory");

  const std::string empty = PathOf("empty.tiff");
  EXPECT_EQ(MessageOf([&] { WriteChartFile(empty, Raster(), {1200, 1200}); }),
            "The chart has no pixels (width or height 0): there is nothing to save");
  EXPECT_FALSE(fs::exists(empty));
}

TEST(CheckChartFile, RefusesWhatTheLayoutCannotDescribe) {
  const std::string too_large = "The chart is too large for a TIFF file: its pixel data pass 4 GiB";
  const std::string empty = "The chart has no pixels (width or height 0): there is nothing to save";
  struct Case {
    std::int64_t width, height;
    std::int32_t dpi;
    std::string message;
  } cases[] = {
      {168000, 116000, 5080, "no error"},  // 84 x 58 cm at 5080 DPI: 2.4 GB
      {8, 4294966993, 1200, "no error"},   // 302 + pixel bytes = 2^32 - 1
      {8, 4294966994, 1200, too_large},
      {262144, 131072, 1200, too_large},
      {4294967296, 1, 1200, too_large},
      {0, 5, 1200, empty},
      {5, 0, 1200, empty},
      {100, 100, 429496, "no error"},
      {100, 100, 429497, "Cannot save at 429497 DPI: the file's resolution must lie between 1 and 429496 DPI"},
      {100, 100, 0, "Cannot save at 0 DPI: the file's resolution must lie between 1 and 429496 DPI"},
      {100, 100, -1200, "Cannot save at -1200 DPI: the file's resolution must lie between 1 and 429496 DPI"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageOf([&] { CheckChartFile(c.width, c.height, {c.dpi, c.dpi}, Orientation::Vertical); }), c.message)
        << c.width << " " << c.dpi;
}

// A file-size limit makes the disk "full" part-way through the rows: the chart that was there
// stays byte for byte, nothing new appears, and the error tells the system's cause.
TEST_F(ChartFile, AFailedWriteLeavesTheOldFile) {
  Raster page(8000, 3000);  // 3 MB of rows
  page.Fill();
  const std::string old_chart = PathOf("old.tiff"), fresh = PathOf("fresh.tiff");
  WriteChartFile(old_chart, Lopsided(), {300, 300});
  const std::vector<unsigned char> before = Bytes(old_chart);
  std::string cause;
  {
    const FileSizeLimit limit(1 << 20);
    ASSERT_TRUE(limit.IsSet());
    for (const std::string& path : {old_chart, fresh}) {
      try {
        WriteChartFile(path, page, {1200, 1200});
        ADD_FAILURE() << "no error for " << path;
      } catch (const WriteError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
        cause = e.Cause();
      }
    }
  }
  EXPECT_EQ(cause, "File too large");
  EXPECT_EQ(Bytes(old_chart), before);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

// A printer's resolution per axis goes into XResolution and YResolution, each checked as one DPI
// is (the file's x first); the proposed name shows both where they differ. A file turned for
// lenses across the sheet has its rows across them: x is the resolution along the lenses.
TEST_F(ChartFile, AResolutionPerAxis) {
  struct Case {
    Resolution dpi;
    Orientation orientation;
    float x, y;
    const char* name;
  };
  const Case cases[] = {
      {{2880, 1440}, Orientation::Vertical, 2880, 1440, "75i2880x1440d21cm.tiff"},
      {{1440, 2880}, Orientation::Horizontal, 2880, 1440, "75i2880x1440d21cm-horizontal.tiff"},
      {{720, 1440}, Orientation::Vertical, 720, 1440, "75i720x1440d21cm.tiff"},
      {{1440, 1440}, Orientation::Horizontal, 1440, 1440, "75i1440d21cm-horizontal.tiff"},
  };
  const Raster page = Lopsided();
  const std::string path = PathOf("wide.tiff");
  for (const Case& c : cases) {
    {
      std::ofstream out(path, std::ios::binary);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    UprightRows rows(page);
    DescriptorSink sink(fd);
    WriteChart(sink, rows, c.dpi, c.orientation);
    ::close(fd);
    const TiffFile file = ReadTiff(path);
    ASSERT_EQ(file.error, "") << c.name;
    EXPECT_EQ(file.x_resolution, c.x) << c.name;
    EXPECT_EQ(file.y_resolution, c.y) << c.name;
    EXPECT_TRUE(file.Bit(8, 0)) << c.name;
    EXPECT_EQ(ProposedFileName("75", c.dpi, c.orientation, "21"), c.name);
  }

  EXPECT_EQ(MessageOf([] { CheckChartFile(100, 100, {2880, 0}, Orientation::Vertical); }),
            "Cannot save at 0 DPI: the file's resolution must lie between 1 and 429496 DPI");
  EXPECT_EQ(MessageOf([] { CheckChartFile(100, 100, {429497, 1440}, Orientation::Vertical); }),
            "Cannot save at 429497 DPI: the file's resolution must lie between 1 and 429496 DPI");
  EXPECT_EQ(MessageOf([] { CheckChartFile(100, 100, {429497, 429498}, Orientation::Horizontal); }),
            "Cannot save at 429498 DPI: the file's resolution must lie between 1 and 429496 DPI");
}

// Standard output and pipes cannot seek: the header is made in memory, the file written in order.
TEST_F(ChartFile, WritesIntoAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const Raster page = Lopsided();
  UprightRows rows(page);
  std::thread writer([&] {
    DescriptorSink pipe(ends[1]);
    WriteChart(pipe, rows, {300, 300}, Orientation::Vertical);
    ::close(ends[1]);
  });
  std::vector<unsigned char> got;
  unsigned char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.insert(got.end(), buffer, buffer + n);
  writer.join();
  ::close(ends[0]);
  const std::string path = PathOf("file.tiff");
  WriteChartFile(path, Lopsided(), {300, 300});
  std::vector<unsigned char> file = Bytes(path);
  ASSERT_EQ(got.size(), file.size());
  // All but the date and time, which the two writes took separately.
  const std::size_t date_time = tagwright::DateTimeOffset(tagwright::kBilevel);
  std::fill(got.begin() + date_time, got.begin() + kHeaderBytes, 0);
  std::fill(file.begin() + date_time, file.begin() + kHeaderBytes, 0);
  EXPECT_EQ(got, file);
}

}  // namespace
}  // namespace chart
