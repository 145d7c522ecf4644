// The chart as a PDF, judged by tools of their own: qpdf checks the file, and Ghostscript renders
// it at the chart's resolution back to exactly the TIFF's pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "temp_folder.h"
#include "tiff_reader.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A Netpbm one-bit picture as Ghostscript writes it: "P4", a comment, width, height, rows.
struct Pbm {
  std::int64_t width = 0, height = 0;
  std::string rows;
};

Pbm ReadPbm(const std::string& data) {
  Pbm pbm;
  std::size_t at = 2;
  const auto number = [&] {
    while (at < data.size() && (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#'))
      if (data[at] == '#') at = data.find('\n', at);
      else ++at;
    std::int64_t value = 0;
    while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) value = value * 10 + (data[at++] - '0');
    return value;
  };
  if (data.rfind("P4", 0) != 0) return pbm;
  pbm.width = number();
  pbm.height = number();
  pbm.rows = data.substr(at + 1);
  return pbm;
}

// The image's stream inflated by zlib, which checks its checksum: the bytes and whether they
// ended the stream whole.
std::pair<std::string, bool> InflatedImage(const std::string& pdf) {
  const std::size_t begin = pdf.find("stream\n", pdf.find("5 0 obj")) + 7, end = pdf.find("\nendstream", begin);
  z_stream zip{};
  inflateInit(&zip);
  zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + begin));
  zip.avail_in = static_cast<uInt>(end - begin);
  std::string out;
  int result = Z_OK;
  while (result == Z_OK) {
    char buffer[1 << 16];
    zip.next_out = reinterpret_cast<Bytef*>(buffer);
    zip.avail_out = sizeof buffer;
    result = inflate(&zip, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - zip.avail_out);
  }
  inflateEnd(&zip);
  return {out, result == Z_STREAM_END && zip.avail_in == 0};
}

class PdfChart : public TempFolderTest {
protected:
  Result Run(const std::string& arguments, const std::string& prefix = "") {
    const std::string command = "cd '" + dir_.string() + "' && " + prefix + " '" PITCHGRID_RENDER_PATH "' " +
                                arguments + " 2>stderr";
    Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = Slurp(dir_ / "stderr");
    fs::remove(dir_ / "stderr");
    return r;
  }
  int Shell(const std::string& command) {
    const int status = std::system(("cd '" + dir_.string() + "' && " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }
};

// One table: one DPI, two DPIs per axis (either way round), a chart for lenses across the sheet
// (turned in the file, its resolutions with it), and widths that are no multiple of 8 pixels.
TEST_F(PdfChart, RendersBackToTheTiffsPixels) {
  const struct {
    std::string arguments;
    std::string resolution;  // Ghostscript's: across, then down, as the file is
  } cases[] = {
      {"--dpi 300 --width 20 --height 28", "300x300"},
      {"--dpi 1440x720 --width 6 --height 5", "1440x720"},
      {"--dpi 720x1440 --width 5 --height 4 --strips 8", "720x1440"},
      {"--dpi 600x300 --width 9 --height 7 --orientation horizontal", "600x300"},
      {"--dpi 301 --width 7.3 --height 6 --strips 10", "301x301"},
      // Rows of more than 4 KiB, whose runs of 0 are pieces compressed once.
      {"--dpi 2400 --width 36 --height 2 --strips 4", "2400x2400"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.arguments + " -o chart.tiff --pdf chart.pdf");
    ASSERT_EQ(r.status, 0) << c.arguments << ": " << r.err;
    EXPECT_EQ(Shell("qpdf --check chart.pdf"), 0) << c.arguments;
    ASSERT_EQ(Shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r" + c.resolution +
                    " -sOutputFile=chart.pbm chart.pdf"),
              0)
        << c.arguments;
    const TiffFile tiff = ReadTiff((dir_ / "chart.tiff").string());
    ASSERT_EQ(tiff.error, "") << c.arguments;
    const Pbm pbm = ReadPbm(Slurp(dir_ / "chart.pbm"));
    ASSERT_EQ(pbm.width, tiff.width) << c.arguments;
    ASSERT_EQ(pbm.height, tiff.height) << c.arguments;
    // Both hold 1 for black, rows padded to whole bytes; the padding is nobody's pixel.
    const std::size_t row_bytes = (tiff.width + 7) / 8;
    const auto padding = static_cast<std::uint8_t>(0xFF << ((8 - tiff.width % 8) % 8));
    std::int64_t differing = 0;
    for (std::uint32_t y = 0; y < tiff.height; ++y)
      for (std::size_t i = 0; i < row_bytes; ++i) {
        const std::uint8_t mask = i + 1 == row_bytes ? padding : 0xFF;
        const auto got = static_cast<std::uint8_t>(pbm.rows[y * row_bytes + i]);
        differing += __builtin_popcount((got ^ tiff.rows[y][i]) & mask);
      }
    EXPECT_EQ(differing, 0) << c.arguments;
    // Each row after its filter byte; a renderer may not check the stream's checksum, zlib does.
    const auto [image, whole] = InflatedImage(Slurp(dir_ / "chart.pdf"));
    EXPECT_TRUE(whole) << c.arguments;
    EXPECT_EQ(image.size(), tiff.height * (row_bytes + 1)) << c.arguments;
  }
}

// The page opens at actual size in print dialogs, names itself, its maker and its date, which
// SOURCE_DATE_EPOCH sets so that two runs give the same bytes.
TEST_F(PdfChart, SaysWhatItIsAndRepeatsByteForByte) {
  const std::string version = Run("--version").out.substr(std::string("pitchgrid-render ").size());
  const std::string epoch = "SOURCE_DATE_EPOCH=1797120000";  // 2026-12-13 00:00 UTC
  ASSERT_EQ(Run("--dpi 300 --pdf one.pdf", epoch).status, 0);
  ASSERT_EQ(Run("--dpi 300 --pdf two.pdf", epoch).status, 0);
  const std::string pdf = Slurp(dir_ / "one.pdf");
  EXPECT_EQ(pdf, Slurp(dir_ / "two.pdf"));
  for (const std::string& part :
       {std::string("/ViewerPreferences << /PrintScaling /None >>"), std::string("/CreationDate (D:20261213000000Z)"),
        "/Creator (Pitchgrid " + version.substr(0, version.size() - 1) + ")",
        std::string("/Title (Pitch test chart: 75 LPI, step 0.1, 300 DPI, 21 x 29 cm)"),
        std::string("/MediaBox [0 0 595.2000 822.0000]")})
    EXPECT_NE(pdf.find(part), std::string::npos) << part;
}

// With --pdf alone the PDF is the one file; with -o the TIFF comes too, the two taking their
// places together, each told.
TEST_F(PdfChart, AloneOrBesideTheTiff) {
  Result r = Run("--dpi 100 --pdf chart.pdf");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Entries(), std::vector<std::string>{"chart.pdf"});
  EXPECT_NE(r.out.find("\nchart.pdf: 827 x 1142 pixels at 100 DPI\n"), std::string::npos) << r.out;
  fs::remove(dir_ / "chart.pdf");
  r = Run("--dpi 100 -o chart.tiff --pdf chart.pdf");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nchart.tiff: 827 x 1142 pixels at 100 DPI\nchart.pdf: 827 x 1142 pixels at 100 DPI\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Entries().size(), 2u);
}

// Refused in two lines with nothing written: what cannot be, and a write that fails on the way
// (a file-size limit), which leaves the file that was there as it was.
TEST_F(PdfChart, RefusalsWriteNothing) {
  const struct {
    std::string arguments, prefix, message, hint;
  } cases[] = {
      {"--pdf chart.pdf --compress deflate", "",
       "The chart's compression is that of its TIFF file, and no TIFF file is written",
       "Give -o FILE for the compressed TIFF as well, or leave out --compress: the PDF is always compressed."},
      {"--pdf chart.pdf --dpi 10 --width 600", "", "The chart is too large for a PDF page: a side passes 200 inches (508 cm)",
       "Leave out --pdf, or lower --dpi or the paper size: PDF readers take pages of at most 200 inches a side."},
      {"--pdf chart.pdf -o chart.pdf", "", "-o and --pdf name the same file \"chart.pdf\"",
       "Give each output a file of its own."},
      {"--dpi 300 --pdf chart.pdf", "ulimit -f 16;", "Stream write error", "chart.pdf: File too large"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir_ / "chart.pdf") << "old";
    const Result r = Run(c.arguments, c.prefix);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err, c.message + "\n" + c.hint + "\n") << c.arguments;
    EXPECT_EQ(Entries(), std::vector<std::string>{"chart.pdf"}) << c.arguments;
    EXPECT_EQ(Slurp(dir_ / "chart.pdf"), "old") << c.arguments;
  }
}

}  // namespace
