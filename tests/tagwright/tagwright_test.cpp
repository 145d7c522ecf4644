/*
 * Tests stif0, which writes a TIFF header to a std::streambuf and returns its byte count. The
 * header is checked byte for byte. It holds an 8-byte preamble, a directory of 16 twelve-byte
 * entries with its next-directory offset, and a value area at 206. The value area holds, in order,
 * any per-sample bits array, the two resolutions, the 60-byte software field and a 20-byte date.
 * Write, U16/U32 and EntryAt read the output back; Layout spells out the expected bytes; FullDisk
 * and Unseekable give streams that fail. libtiff's tiffinfo and nm judge the file and the shared
 * library's exports from outside.
 */
#include "tagwright.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>

namespace {

// TIFF field type codes as the standard numbers them.
constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;

// Sixty bytes, the count the Software entry (305) declares: 13 characters, 45 spaces and two
// closing NULs.
const std::string kSoftware = "Chromalux 9.9" + std::string(45, ' ') + std::string(2, '\0');

std::uint32_t U16(const std::string& bytes, std::size_t offset) {
  // Little-endian, as the "II" preamble declares; at() throws on a short buffer, so truncated
  // output fails the test instead of reading past it.
  return static_cast<unsigned char>(bytes.at(offset)) |
         static_cast<unsigned char>(bytes.at(offset + 1)) << 8;
}

std::uint32_t U32(const std::string& bytes, std::size_t offset) {
  return U16(bytes, offset) | U16(bytes, offset + 2) << 16;
}

struct Entry {
  std::uint32_t tag, type, count, value;
};

// Directory entries start after the 8-byte preamble and the 2-byte entry count, 12 bytes each:
// entry 0 at 10, entry 15 at 190.
Entry EntryAt(const std::string& bytes, int k) {
  const std::size_t at = 10 + 12 * k;
  return {U16(bytes, at), U16(bytes, at + 2), U32(bytes, at + 4), U32(bytes, at + 8)};
}

// Little-endian fields appended in the order given, to spell out an expected layout.
class Layout {
public:
  Layout& u16(std::uint16_t v) {
    // char(v) keeps the low byte, so the low byte goes first.
    const char bytes[2] = {char(v), char(v >> 8)};
    return raw(std::string_view(bytes, 2));
  }
  Layout& u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
  Layout& entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    return u16(tag).u16(type).u32(count).u32(value);
  }
  Layout& raw(std::string_view text) {
    bytes.append(text);
    return *this;
  }
  std::string bytes;
};

// result is stif0's return value, the header length; bytes is everything the stream received.
struct Written {
  std::int32_t result;
  std::string bytes;
};

// Resolutions are in ten-thousandths of a pixel per inch: 12000000 over the written denominator
// 10000 gives 1200.
Written Write(std::uint16_t samples, std::uint32_t width, std::uint32_t height,
              std::int64_t x_resolution = 12000000, std::int64_t y_resolution = 12000000) {
  std::stringbuf stream(std::ios_base::out);
  const std::int32_t result = stif0(stream, samples, width, height, x_resolution, y_resolution);
  return {result, stream.str()};
}

bool IsDateTime(const std::string& field) {
  // Nineteen characters "YYYY:MM:DD HH:MM:SS" plus a closing NUL make the 20 bytes of the DateTime
  // entry.
  static const std::regex form(R"(\d{4}:\d{2}:\d{2} \d{2}:\d{2}:\d{2})");
  return field.size() == 20 && field.back() == '\0' &&
         std::regex_match(field.substr(0, 19), form);
}

TEST(TagwrightLayout, OneBitHeaderMatchesTheTableByteForByte) {
  struct Case {
    // strip_bytes is (width + 7) / 8 row bytes times height: width 9 gives 2 bytes a row, 13701
    // rows give 27402. Width 0 or height 0 gives 0.
    std::uint32_t width, height, strip_bytes;
  } cases[] = {
      {1, 0, 0},        {1, 13701, 13701},     {8, 0, 0},         {8, 13701, 13701},
      {9, 0, 0},        {9, 13701, 27402},     {100, 0, 0},       {100, 13701, 178113},
      {9921, 0, 0},     {9921, 13701, 17002941}, {0, 13701, 0},
      // 2^29 row bytes times 2^32 - 1 rows, modulo 2^32.
      {0xFFFFFFFF, 0xFFFFFFFF, 0xE0000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // Differing x and y resolutions show that each rational is written from its own argument.
    const Written written = Write(0, c.width, c.height, 12000000, 6000000);
    const std::string expected = Layout()
        .raw("II").u16(42).u32(8)
        .u16(16)
        .entry(254, kLong, 1, 0)
        .entry(256, kLong, 1, c.width)
        .entry(257, kLong, 1, c.height)
        .entry(258, kShort, 1, 1)
        .entry(259, kShort, 1, 1)
        .entry(262, kShort, 1, 0)
        .entry(273, kLong, 1, 302)
        .entry(277, kShort, 1, 1)
        .entry(278, kLong, 1, c.height)
        .entry(279, kLong, 1, c.strip_bytes)
        .entry(282, kRational, 1, 206)
        .entry(283, kRational, 1, 214)
        .entry(284, kShort, 1, 1)
        .entry(296, kShort, 1, 2)
        .entry(305, kAscii, 60, 222)
        .entry(306, kAscii, 20, 282)
        .u32(0)
        .u32(12000000).u32(10000)
        .u32(6000000).u32(10000)
        .raw(kSoftware)
        .bytes;
    // 282 bytes cover everything but the date, which is checked by form because it follows the
    // clock.
    ASSERT_EQ(expected.size(), 282u);
    EXPECT_EQ(written.result, 302);
    ASSERT_EQ(written.bytes.size(), 302u);
    EXPECT_EQ(written.bytes.substr(0, 282), expected);
    EXPECT_TRUE(IsDateTime(written.bytes.substr(282)));
  }
}

// Each sample adds one 2-byte bits entry at 206, so every later value moves by 2 per sample. The
// software field, for example, moves from 222 with 0 samples to 228 with 3. Sample count 0 means
// one bit a pixel with no array. Strip bytes are 100 x 50 x samples for samples 1 to 5.
TEST(TagwrightLayout, SampleCountsPlaceTheValueArea) {
  struct Case {
    std::uint16_t samples;
    std::uint32_t dimension_type, bits_count, bits_value, photometric, samples_per_pixel;
    std::uint32_t strip_bytes, x_at, y_at, software_at, date_time_at, end;
  } cases[] = {
      {0, kLong, 1, 1, 0, 1, 650, 206, 214, 222, 282, 302},
      {3, kShort, 3, 206, 2, 3, 15000, 212, 220, 228, 288, 308},
      {4, kLong, 4, 206, 5, 4, 20000, 214, 222, 230, 290, 310},
      // One or two 8-bit values fit the entry's own value field.
      {1, kLong, 1, 0x00000008, 2, 1, 5000, 208, 216, 224, 284, 304},
      {2, kLong, 2, 0x00080008, 2, 2, 10000, 210, 218, 226, 286, 306},
      {5, kLong, 5, 206, 2, 5, 25000, 216, 224, 232, 292, 312},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "samples " << c.samples);
    const Written w = Write(c.samples, 100, 50, 12000000, 6000000);
    EXPECT_EQ(w.result, std::int32_t(c.end));
    ASSERT_EQ(w.bytes.size(), c.end);

    // The tags in ascending order, as TIFF requires of a directory.
    const std::uint32_t tags[16] = {254, 256, 257, 258, 259, 262, 273, 277,
                                    278, 279, 282, 283, 284, 296, 305, 306};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(EntryAt(w.bytes, k).tag, tags[k]) << k;
    EXPECT_EQ(U16(w.bytes, 8), 16u);
    // A zero next-directory offset after the last entry: the file holds one image.
    EXPECT_EQ(U32(w.bytes, 202), 0u);

    auto expect_entry = [&](int k, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
      const Entry e = EntryAt(w.bytes, k);
      EXPECT_EQ(e.type, type) << "tag " << e.tag;
      EXPECT_EQ(e.count, count) << "tag " << e.tag;
      EXPECT_EQ(e.value, value) << "tag " << e.tag;
    };
    expect_entry(1, c.dimension_type, 1, 100);
    expect_entry(2, c.dimension_type, 1, 50);
    expect_entry(3, kShort, c.bits_count, c.bits_value);
    expect_entry(5, kShort, 1, c.photometric);
    // The strip offset is the header's end: pixel data follows the header directly.
    expect_entry(6, kLong, 1, c.end);
    expect_entry(7, kShort, 1, c.samples_per_pixel);
    expect_entry(9, kLong, 1, c.strip_bytes);
    expect_entry(10, kRational, 1, c.x_at);
    expect_entry(11, kRational, 1, c.y_at);
    expect_entry(14, kAscii, 60, c.software_at);
    expect_entry(15, kAscii, 20, c.date_time_at);

    for (std::uint32_t i = 0; i < c.samples; ++i) EXPECT_EQ(U16(w.bytes, 206 + 2 * i), 8u) << i;
    EXPECT_EQ(U32(w.bytes, c.x_at), 12000000u);
    EXPECT_EQ(U32(w.bytes, c.x_at + 4), 10000u);
    EXPECT_EQ(U32(w.bytes, c.y_at), 6000000u);
    EXPECT_EQ(U32(w.bytes, c.y_at + 4), 10000u);
    EXPECT_EQ(w.bytes.substr(c.software_at, 60), kSoftware);
    EXPECT_TRUE(IsDateTime(w.bytes.substr(c.date_time_at)));

    // The layout the header names for other code is the one written.
    EXPECT_EQ(tagwright::XResolutionOffset(c.samples), c.x_at);
    EXPECT_EQ(tagwright::YResolutionOffset(c.samples), c.y_at);
    EXPECT_EQ(tagwright::SoftwareOffset(c.samples), c.software_at);
    EXPECT_EQ(tagwright::DateTimeOffset(c.samples), c.date_time_at);
    EXPECT_EQ(tagwright::HeaderBytes(c.samples), c.end);
  }
  // EntryOffset(16) is 202, just past the last entry, where the next-directory offset lies.
  for (std::uint32_t k = 0; k <= 16; ++k) EXPECT_EQ(tagwright::EntryOffset(k), 10 + 12 * k) << k;
  EXPECT_EQ(tagwright::kValueAreaOffset, 206u);
}

TEST(TagwrightLayout, ShortDimensionsStillWriteTheWhole32BitNumber) {
  // Beyond what three samples can describe, but the value field and the product still wrap
  // as 32-bit numbers: 100000 x 50000 x 3 modulo 2^32.
  const Written w = Write(3, 100000, 50000);
  EXPECT_EQ(EntryAt(w.bytes, 1).type, kShort);
  EXPECT_EQ(EntryAt(w.bytes, 1).value, 100000u);
  EXPECT_EQ(EntryAt(w.bytes, 2).value, 50000u);
  // 15000000000 minus 3 x 2^32 (12884901888) is 2115098112.
  EXPECT_EQ(EntryAt(w.bytes, 9).value, 2115098112u);
}

// The 64-bit resolution is cut to 32 bits, not scaled: 0x100000005 becomes 5 and -1 becomes
// 0xFFFFFFFF. The denominator stays 10000.
TEST(TagwrightLayout, ResolutionNumeratorIsTheLow32BitsUnreduced) {
  struct Case {
    std::int64_t x, y;
    std::uint32_t x_numerator, y_numerator;
  } cases[] = {
      {0, 0, 0, 0},
      {12000000, 3000000, 12000000, 3000000},
      {0x100000005, -1, 5, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const Written w = Write(0, 8, 8, c.x, c.y);
    EXPECT_EQ(U32(w.bytes, 206), c.x_numerator);
    EXPECT_EQ(U32(w.bytes, 210), 10000u);
    EXPECT_EQ(U32(w.bytes, 214), c.y_numerator);
    EXPECT_EQ(U32(w.bytes, 218), 10000u);
  }
}

TEST(TagwrightLayout, DateTimeIsTheLocalClockInTiffForm) {
  auto now_text = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return std::string(text);
  };
  const std::string before = now_text();
  const Written w = Write(0, 9, 3);
  const std::string after = now_text();

  const std::string field = w.bytes.substr(282);
  ASSERT_TRUE(IsDateTime(field)) << field;
  // The fixed-width form sorts as time does.
  const std::string text = field.substr(0, 19);
  // Taken between two clock readings, the written time lies between them.
  EXPECT_LE(before, text);
  EXPECT_LE(text, after);
}

TEST(TagwrightStream, OverwritesFromTheStartWhereverTheStreamStood) {
  struct Case {
    std::uint16_t samples;
    std::size_t existing, start;
  } cases[] = {
      {0, 1000, 0},  // holds data, at the start
      {0, 1000, 700},
      {3, 1000, 1000},  // at the end of what it holds
      {4, 400, 123},
      {0, 100, 100},  // holds less than a header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "samples " << c.samples << ", " << c.existing
                                    << " bytes, at " << c.start);
    std::string old(c.existing, '\0');
    // A varying pattern, so any byte the writer did not replace is told apart from header bytes.
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = char(i * 7 + 1);
    std::stringbuf stream(old, std::ios_base::in | std::ios_base::out);
    // Moves the put position away from the start; the header must still land at offset 0.
    stream.pubseekpos(std::streamoff(c.start), std::ios_base::out);

    const std::int32_t result = stif0(stream, c.samples, 100, 50, 12000000, 12000000);
    const std::size_t end = 302 + 2 * c.samples;
    EXPECT_EQ(result, std::int32_t(end));
    // pubseekoff(0, cur, out) reports the put position without moving it: the stream is left just
    // past the header.
    EXPECT_EQ(stream.pubseekoff(0, std::ios_base::cur, std::ios_base::out), std::streamoff(end));

    const std::string now = stream.str();
    // The stream grows only when it held less than a header; a longer stream keeps its length.
    ASSERT_EQ(now.size(), std::max(end, c.existing));
    const std::size_t date_time_at = end - 20;
    // Everything before the date must match a fresh write into an empty stream.
    EXPECT_EQ(now.substr(0, date_time_at), Write(c.samples, 100, 50).bytes.substr(0, date_time_at));
    EXPECT_TRUE(IsDateTime(now.substr(date_time_at, 20)));
    if (c.existing > end) {
      // Bytes beyond the header keep their old values.
      EXPECT_EQ(now.substr(end), old.substr(end));
    }
  }
}

// Takes bytes until it holds `capacity`, then reports short writes, as a full disk would.
class FullDisk : public std::streambuf {
public:
  explicit FullDisk(std::size_t capacity) : capacity_(capacity) {}
  const std::string& data() const { return data_; }

protected:
  // Copies byte by byte until position_ reaches capacity_, appending at the end of data_ and
  // overwriting before it; a count below n is the short write.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize taken = 0;
    for (; taken < n && position_ < capacity_; ++taken, ++position_) {
      if (position_ == data_.size()) data_.push_back(s[taken]);
      else data_[position_] = s[taken];
    }
    return taken;
  }
  int_type overflow(int_type c) override {
    // An eof argument asks only for a flush, which always succeeds here.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? off_type(position_)
                                                      : off_type(data_.size());
    // Positions beyond the bytes held fail with -1, so seeking to 0 always works and seeking past
    // the end never does.
    if (base + off < 0 || std::size_t(base + off) > data_.size()) return pos_type(off_type(-1));
    position_ = std::size_t(base + off);
    return pos_type(base + off);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

private:
  std::string data_;
  std::size_t position_ = 0;
  std::size_t capacity_;
};

TEST(TagwrightStream, ShortWriteRaisesAndKeepsWhatWasWritten) {
  struct Case {
    std::uint16_t samples;
    std::size_t capacity;
  } cases[] = {
      {0, 0}, {0, 1}, {0, 9}, {0, 100}, {0, 205}, {0, 280}, {0, 301}, {3, 210}, {4, 309},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "samples " << c.samples << ", room for " << c.capacity);
    FullDisk disk(c.capacity);
    std::string message = "no error";
    try {
      stif0(disk, c.samples, 9, 3, 12000000, 12000000);
    } catch (const tagwright::StreamWriteError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "Stream write error");
    // The disk is full, so the writer used every byte of room before it raised.
    ASSERT_EQ(disk.data().size(), c.capacity);
    // Whatever reached the disk is a prefix of the real header, up to the date, whose value
    // differs between runs.
    const std::size_t stable = std::min<std::size_t>(c.capacity, 282 + 2 * c.samples);
    EXPECT_EQ(disk.data().substr(0, stable), Write(c.samples, 9, 3).bytes.substr(0, stable));
  }
}

TEST(TagwrightStream, ExactRoomIsEnough) {
  FullDisk disk(302);
  EXPECT_EQ(stif0(disk, 0, 9, 3, 12000000, 12000000), 302);
  EXPECT_EQ(disk.data().size(), 302u);
}

TEST(TagwrightStream, WriteErrorIsARuntimeError) {
  // Ten bytes of room end the write inside the directory.
  FullDisk disk(10);
  try {
    stif0(disk, 0, 9, 3, 12000000, 12000000);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

struct CommandOutput {
  int status;
  std::string output;
};

CommandOutput RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  // popen failing gives status -1, which no successful run returns.
  if (!pipe) return {-1, ""};
  std::string output;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    output.append(chunk, got);
  // pclose's raw wait status, 0 only for a normal exit with status 0.
  return {pclose(pipe), output};
}

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((std::filesystem::path(dir) / tool).c_str(), X_OK) == 0) return true;
  return false;
}

TEST(TagwrightReadBack, LibtiffReadsAOneBitFile) {
  if (!OnPath("tiffinfo")) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";

  // 9 x 3 with a black pixel in the top-left and the bottom-right corner: two bytes a row,
  // the second holding one pixel and seven padding bits.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("tagwright_test_" + std::to_string(getpid()) + ".tif");
  {
    // The scope closes the filebuf before tiffinfo runs, so every byte reaches the file first.
    std::filebuf out;
    ASSERT_TRUE(out.open(file, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc));
    ASSERT_EQ(stif0(out, 0, 9, 3, 12000000, 6000000), 302);
    // Two bytes a row for 9 pixels. 0x80 in row 0, byte 0 is pixel (0, 0). 0x80 in row 2, byte 1
    // is pixel (8, 2), the high bit of that byte.
    const char rows[] = {'\x80', '\x00', '\x00', '\x00', '\x00', '\x80'};
    ASSERT_EQ(out.sputn(rows, sizeof rows), std::streamsize(sizeof rows));
  }
  const CommandOutput run = RunCommand("tiffinfo -D -d '" + file.string() + "' 2>&1");
  std::filesystem::remove(file);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& info = run.output;

  // The Software field's two closing NULs are allowed by TIFF (several strings in one
  // ASCII field) but libtiff mentions them; nothing else may be warned about.
  std::stringstream lines(info);
  int null_byte_warnings = 0;
  for (std::string line; std::getline(lines, line);) {
    // "arning" and "rror" catch lower- and upper-case warning and error lines alike.
    if (line.find("arning") == std::string::npos && line.find("rror") == std::string::npos)
      continue;
    if (line.find("Software") != std::string::npos &&
        line.find("contains null byte in value") != std::string::npos)
      ++null_byte_warnings;
    else
      ADD_FAILURE() << line;
  }
  // Exactly one: the NUL warning about Software, and only once.
  EXPECT_EQ(null_byte_warnings, 1) << info;

  for (const char* expected : {
           "Image Width: 9 Image Length: 3",
           "Resolution: 1200, 600 pixels/inch",
           "Bits/Sample: 1",
           "Compression Scheme: None",
           "Photometric Interpretation: min-is-white",
           "Samples/Pixel: 1",
           "Rows/Strip: 3",
           "Planar Configuration: single image plane",
           "Software: Chromalux 9.9",
       })
    EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
  const std::regex date_time(R"(DateTime: \d{4}:\d{2}:\d{2} \d{2}:\d{2}:\d{2})");
  EXPECT_TRUE(std::regex_search(info, date_time)) << info;
  // The strip is found where the directory says and read back row by row.
  EXPECT_NE(info.find("Strip 0:\n 80 00\n 00 00\n 00 80\n"), std::string::npos) << info;
}

TEST(TagwrightLibrary, ExportsStif0AndItsErrorTypeAlone) {
  const CommandOutput run =
      RunCommand(std::string("nm -D --defined-only '") + TAGWRIGHT_LIBRARY_PATH + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  std::set<std::string> symbols;
  std::stringstream lines(run.output);
  // nm prints address, kind and name on each line; only the name is kept.
  for (std::string address, kind, name; lines >> address >> kind >> name;) symbols.insert(name);
  const std::set<std::string> expected = {
      "stif0",
      "_ZTIN9tagwright16StreamWriteErrorE",   // typeinfo
      "_ZTSN9tagwright16StreamWriteErrorE",   // typeinfo name
      "_ZTVN9tagwright16StreamWriteErrorE",   // vtable
      "_ZN9tagwright16StreamWriteErrorD0Ev",  // destructors
      "_ZN9tagwright16StreamWriteErrorD1Ev",
      "_ZN9tagwright16StreamWriteErrorD2Ev",
  };
  // Set equality fails on a missing export and on any extra one.
  EXPECT_EQ(symbols, expected);
}

// Thrown inside the library, caught here by type: the typeinfo of what arrives is the very one
// this program names, not a second copy that the runtime would have to match by name.
TEST(TagwrightLibrary, WriteErrorCrossesTheLibraryAsOneType) {
  FullDisk disk(100);
  try {
    stif0(disk, 0, 9, 3, 12000000, 12000000);
    FAIL() << "no error";
  } catch (const tagwright::StreamWriteError& e) {
    // Comparing typeinfo addresses, not names, shows that both sides use the same typeinfo object.
    EXPECT_EQ(&typeid(e), &typeid(tagwright::StreamWriteError)) << typeid(e).name();
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

}  // namespace

// A pipe-like stream that cannot go back: the header must not land in the wrong place.
class Unseekable : public std::stringbuf {
protected:
  // Only positioning by absolute position fails; the put position stays after the seven bytes.
  pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }
};

TEST(TagwrightStream, AStreamThatCannotSeekRaisesBeforeWriting) {
  Unseekable stream;
  // Leaves the put position at 7, where a writer that did not seek to 0 would have put its header.
  stream.sputn("earlier", 7);
  std::string message = "no error";
  try {
    stif0(stream, 0, 9, 3, 12000000, 12000000);
  } catch (const tagwright::StreamWriteError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Stream write error");
  // Nothing was written: the failed seek raised before any header byte.
  EXPECT_EQ(stream.str(), "earlier");
}
