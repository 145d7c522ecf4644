// What the files carry: the report, the lens view, the turned and compressed chart, the preview,
// labels, warnings, taller strips and the caption.
#include "render_command.h"

namespace {

// The report carries every strip with the LPI its pixels really carry and the layout it was drawn
// from; the lens view is a grey sheet of 8 views in rows, about as wide as a screen to its height.
TEST_F(RenderCommand, WritesTheReportAndTheLensView) {
  const Result r = Run({"--dpi", "600", "-o", "c.tiff", "--report", "-", "--view", "v.png", "--view-lpi", "75.3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "线数测试范围:   72.1 - 77.8\nc.tiff: 4961 x 6850 pixels at 600 DPI\n");
  const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << r.out;
  EXPECT_EQ(report["entries"]["dpi"], "600");
  EXPECT_EQ(report["chart"]["page_width"], 4961);
  EXPECT_EQ(report["chart"]["strip_pitch"], 118);
  const nlohmann::json& strips = report["strips"];
  ASSERT_EQ(strips.size(), 58u);
  const nlohmann::json& centre = strips[29];
  EXPECT_EQ(centre["label"], "75");
  EXPECT_EQ(centre["first_row"], 29 * 118);
  EXPECT_EQ(centre["last_row"], 29 * 118 + 115);
  EXPECT_NEAR(centre["top_mm"].get<double>(), 29 * 118 / 600.0 * 25.4, 1e-9);
  EXPECT_NEAR(centre["measured_lpi"].get<double>(), 75, 0.01);
  EXPECT_LT(report["largest_difference"].get<double>(), 0.01);
  const auto in_layout = [&](const std::string& kind) {
    for (const nlohmann::json& e : report["layout"])
      if (e["kind"] == kind) return true;
    return false;
  };
  for (const char* kind : {"strip", "label", "marker", "band", "stamp", "rule", "maker_line", "instruction_line"})
    EXPECT_TRUE(in_layout(kind)) << kind;

  std::ifstream png(dir_ / "v.png", std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(png), {}};
  ASSERT_GT(bytes.size(), 33u);
  auto be32 = [&](std::size_t at) { return bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]; };
  EXPECT_GE(be32(16), 4 * 330);  // four views of the preview's width at least in a row
  const double aspect = static_cast<double>(be32(16)) / be32(20);
  EXPECT_GT(aspect, 1.2);
  EXPECT_LT(aspect, 2.0);
  EXPECT_EQ(bytes[24], 8);  // grey levels
  EXPECT_EQ(bytes[25], 0);  // grey, no colour
}

// A view named .gif is the animation that sweeps the viewing angle, looping for ever.
TEST_F(RenderCommand, WritesTheLensViewAsAnAnimation) {
  const Result r = Run({"--dpi", "150", "--width", "10", "--height", "5", "-o", "c.tiff", "--view", "v.GIF"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream gif(dir_ / "v.GIF", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(gif), {}};
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  EXPECT_NE(bytes.find("NETSCAPE2.0"), std::string::npos);
}

TEST_F(RenderCommand, RefusesReportAndViewMistakesBeforeTheWork) {
  const Refusal cases[] = {
      {{"--view", "v.png", "--view-lpi", "abc"},
       "'abc' is not a valid floating point value\n--view-lpi takes the LPI of the lens sheet to show, such as 75 "
       "or 60.5."},
      {{"--view", "v.png", "--view-lpi", "0"},
       "The lens LPI must be a positive number, not 0\n--view-lpi must be a positive LPI whose lenses are at least a "
       "pixel wide at the chart's DPI and no wider than the page."},
      {{"-o", "-", "--report", "-"}, "-o and --report both name standard output\nGive one of them a file."},
      {{"--report", "r.png", "--view", "r.png"}, "--view and --report name the same file \"r.png\"\n"
                                                   "Give each output a file of its own."},
      {{"--view-lpi", "75"}, "--view-lpi is the lens of --view\nGive --view FILE.png as well, or leave out --view-lpi."},
      {{"--preview-grey"},
       "--preview-grey is a form of --preview\nGive --preview FILE.png as well, or leave out --preview-grey."},
      {{"--dpi", "100", "--view", "v.png", "--view-lpi", "5000"},
       "Lenses of 5000 LPI are narrower than a pixel at 100 DPI\n--view-lpi must be a positive LPI whose lenses are "
       "at least a pixel wide at the chart's DPI and no wider than the page."},
      {{"--dpi", "150", "-o", "x.tiff", "--view", "v.png", "--view-lpi", "1e-17"},
       "Lenses of 1E-17 LPI are wider than the page (1240 pixels at 150 DPI)\n--view-lpi must be a positive LPI "
       "whose lenses are at least a pixel wide at the chart's DPI and no wider than the page."},
      // Paper narrower than one picture pixel: no picture to write, refused before the chart is.
      {{"--width", "0.05", "--height", "2", "--dpi", "300", "-o", "y.tiff", "--preview", "q.png"},
       "The preview would have no pixels: the paper is smaller than one preview pixel (1/40 inch)\nLeave out "
       "--preview, or give a paper of at least 1/40 inch each way."},
      {{"--width", "0.05", "--height", "2", "--dpi", "300", "-o", "y.tiff", "--view", "v.png"},
       "The lens view would have no pixels: the paper is smaller than one picture pixel (1/40 inch)\nLeave out "
       "--view, or give a paper of at least 1/40 inch each way."},
      {{"--width", "1e-3"},
       "The chart has no pixels (width or height 0): there is nothing to save\n--width, --height and --dpi give a "
       "page without pixels: the paper must be at least a pixel wide and high at a DPI above 0."},
      {{"--width", "5000", "--height", "5000", "--dpi", "1", "--lpi", "10", "--strips", "3", "--view", "v.png",
        "--view-lpi", "0.5"},
       "The lens view of a 1969 x 1969 page at 1 DPI would be too large to make\nLeave out --view, or give a "
       "smaller paper: the view shows it at 40 pixels per inch."},
  };
  for (const Refusal& c : cases) EXPECT_TRUE(ExpectRefused(c.args, c.message).out.empty()) << c.message;
}

// The file's pixels as black (true) or white, read by libtiff whatever the compression.
std::vector<std::vector<bool>> ReadPixels(const fs::path& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {};
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<unsigned char> line(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
  std::vector<std::vector<bool>> pixels(height, std::vector<bool>(width));
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, line.data(), y) != 1) break;
    for (std::uint32_t x = 0; x < width; ++x) pixels[y][x] = (line[x / 8] >> (7 - x % 8)) & 1;  // MinIsWhite
  }
  TIFFClose(tiff);
  return pixels;
}

// A chart for lenses across the sheet is the chart of the turned sheet, turned a quarter turn
// clockwise in the file; compressed files carry the same pixels as the uncompressed one.
TEST_F(RenderCommand, TurnsAndCompressesTheChart) {
  TIFFSetWarningHandler(nullptr);
  ASSERT_EQ(Run({"--dpi", "100", "--width", "29", "--height", "21", "-o", "drawn.tiff"}).status, 0);
  const Result turned =
      Run({"--dpi", "100", "--orientation", "horizontal", "--compress", "deflate", "--preview", "p.png"});
  ASSERT_EQ(turned.status, 0) << turned.err;
  EXPECT_EQ(turned.out, "线数测试范围:   72.9 - 77\n75i100d21cm-horizontal.tiff: 827 x 1142 pixels at 100 DPI\n");
  const auto drawn = ReadPixels(dir_ / "drawn.tiff");
  const auto file = ReadPixels(dir_ / "75i100d21cm-horizontal.tiff");
  ASSERT_EQ(drawn.size(), 827u);
  ASSERT_EQ(file.size(), 1142u);
  ASSERT_EQ(file[0].size(), 827u);
  for (std::size_t y = 0; y < file.size(); ++y)
    for (std::size_t x = 0; x < file[y].size(); ++x)
      ASSERT_EQ(file[y][x], drawn[drawn.size() - 1 - x][y]) << x << "," << y;

  // The preview shows the file as written: as high as the file is.
  std::ifstream png(dir_ / "p.png", std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(png), {}};
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes[18] << 8 | bytes[19], 330);
  EXPECT_EQ(bytes[22] << 8 | bytes[23], 456);

  for (const char* method : {"lzw", "packbits", "g4"}) {
    ASSERT_EQ(Run({"--dpi", "100", "--width", "29", "--height", "21", "--compress", method, "-o", "c.tiff"}).status, 0);
    EXPECT_EQ(ReadPixels(dir_ / "c.tiff"), drawn) << method;
  }
}

// Inside a chart strip 5 cm high, most strips of the file (211 rows) repeat the one before, and
// some begin as it does: every compression keeps the uncompressed file's pixels.
TEST_F(RenderCommand, CompressedStripsThatRepeatKeepTheChartsPixels) {
  TIFFSetWarningHandler(nullptr);
  const std::vector<std::string> chart{"--dpi", "1200", "--height", "10", "--strip-height", "5", "--lpi", "20",
                                       "--step", "0.5"};
  const auto run = [&](std::vector<std::string> more) {
    more.insert(more.begin(), chart.begin(), chart.end());
    const Result r = Run(more);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  run({"-o", "none.tiff"});
  const auto drawn = ReadPixels(dir_ / "none.tiff");
  ASSERT_EQ(drawn.size(), 4724u);
  for (const char* method : {"deflate", "lzw", "packbits", "g4"}) {
    run({"--compress", method, "-o", "c.tiff"});
    EXPECT_TRUE(ReadPixels(dir_ / "c.tiff") == drawn) << method;
  }
}

// The report of a chart for lenses across the sheet gives the file's own size, and the file's
// columns of each strip: the strip's page rows, alike across the grating, between the white rows
// that part it from its neighbours.
TEST_F(RenderCommand, TheReportGivesTheTurnedFilesSizeAndColumns) {
  TIFFSetWarningHandler(nullptr);
  const Result r = Run({"--dpi", "300", "--width", "15", "--height", "10", "--orientation", "horizontal", "-o",
                        "h.tiff", "--report", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << r.out;
  const auto file = ReadPixels(dir_ / "h.tiff");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(report["chart"]["file_width"], file[0].size());
  EXPECT_EQ(report["chart"]["file_height"], file.size());
  // The file rows the gratings take: the page columns of a strip; and the page rows that text and
  // corner stamps cross, where a strip's rows differ.
  std::int64_t top = 0, bottom = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> crossed;
  for (const nlohmann::json& e : report["layout"]) {
    if (e["kind"] == "strip" && top == bottom) {
      top = e["x1"];
      bottom = e["x2"];
    }
    if (e["kind"] == "stamp" || e["kind"] == "maker_line" || e["kind"] == "instruction_line")
      crossed.emplace_back(e["y1"], e["y2"]);
  }
  ASSERT_LT(top, bottom);
  // The share of those rows where file columns a and b differ.
  const auto differing = [&](std::int64_t a, std::int64_t b) {
    int n = 0;
    for (std::int64_t y = top; y < bottom; ++y) {
      const std::vector<bool>& row = file[static_cast<std::size_t>(y)];
      n += row[static_cast<std::size_t>(a)] != row[static_cast<std::size_t>(b)];
    }
    return static_cast<double>(n) / static_cast<double>(bottom - top);
  };
  const std::int64_t width = static_cast<std::int64_t>(file[0].size());
  int strips = 0;
  for (const nlohmann::json& s : report["strips"]) {
    if (s["first_row"].is_null()) continue;
    const std::int64_t first_row = s["first_row"], last_row = s["last_row"];
    if (std::any_of(crossed.begin(), crossed.end(), [&](const auto& c) { return c.first <= last_row && first_row < c.second; }))
      continue;
    ++strips;
    const std::int64_t first = s["file_first_column"], last = s["file_last_column"];
    EXPECT_EQ(last - first, last_row - first_row) << s["index"];
    EXPECT_LT(differing(first, last), 0.02) << s["index"];
    if (first > 0) {
      EXPECT_GT(differing(first - 1, first), 0.2) << s["index"];
    }
    if (last + 1 < width) {
      EXPECT_GT(differing(last + 1, last), 0.2) << s["index"];
    }
  }
  EXPECT_GE(strips, 20);
}

TEST_F(RenderCommand, RefusesOrientationAndCompressionMistakes) {
  const Refusal cases[] = {
      {{"--orientation", "diagonal"},
       "'diagonal' is not an orientation: use vertical or horizontal\n--orientation takes vertical (lenses from "
       "the top of the sheet to the bottom) or horizontal (lenses across it)."},
      {{"--compress", "zip"},
       "'zip' is not a compression method: use none, deflate, lzw, packbits or g4\n--compress takes none, or "
       "deflate (smallest), lzw, packbits or g4 for a compressed TIFF."},
      {{"--compress", "g4", "-o", "-"},
       "A compressed chart cannot go to standard output\nlibtiff goes back in the file to finish it: give -o FILE, "
       "or leave out --compress."},
      {{"--orientation", "horizontal", "--width", "21.5"},
       "'21.5' is not a valid integer value\n--width 21.5 is not a whole number of centimetres: give --strips (two "
       "strips per centimetre)."},
      {{"--orientation", "horizontal", "--height", "0"},
       "Floating point division by zero\n--height and --lpi must not be 0 (the centre LPI is held to 0.1, so an LPI "
       "below 0.05 is 0)."},
  };
  for (const Refusal& c : cases) ExpectRefused(c.args, c.message);
}

TEST_F(RenderCommand, WritesThePreviewAsAPicture) {
  const Result r = Run({"--dpi", "300", "--height", "29.7", "--strips", "59", "-o", "x.tiff", "--preview", "p.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("线数测试范围:   72 - 77.8\n", 0), 0u) << r.out;
  std::ifstream png(dir_ / "p.png", std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(png), {}};
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  auto be32 = [&](std::size_t at) { return bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]; };
  EXPECT_EQ(be32(16), 330);  // 21 x 29.7 cm at 40 pixels per inch
  EXPECT_EQ(be32(20), 467);
  EXPECT_EQ(bytes[24], 1);   // one bit per pixel

  // Averaged to greys on request: the same picture, eight bits of grey, turned with the file.
  for (const bool horizontal : {false, true}) {
    std::vector<std::string> args{"--dpi", "300", "--height", "29.7", "--strips", "59", "-o", "x.tiff", "--preview",
                                  "g.png", "--preview-grey"};
    if (horizontal) args.insert(args.end(), {"--orientation", "horizontal", "--width", "29.7", "--height", "21"});
    const Result grey = Run(args);
    ASSERT_EQ(grey.status, 0) << grey.err;
    std::ifstream in(dir_ / "g.png", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(be32(16), horizontal ? 467 : 330);
    EXPECT_EQ(be32(20), horizontal ? 330 : 467);
    EXPECT_EQ(bytes[24], 8);  // eight bits
    EXPECT_EQ(bytes[25], 0);  // of grey
  }
}

// On request every strip on the paper carries its label: the report lists one for each, and the
// gratings measure as they do with every other strip labelled.
TEST_F(RenderCommand, LabelsEveryStripOnRequest) {
  const auto labels_and_difference = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--dpi", "600", "-o", "c.tiff", "--report", "-", "--view", "v.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
    std::vector<std::int64_t> labelled;
    for (const nlohmann::json& e : report["layout"])
      if (e["kind"] == "label") labelled.push_back(e["index"]);
    return std::make_pair(labelled, report["largest_difference"].get<double>());
  };
  const auto [every, every_difference] = labels_and_difference({"--label-every-strip"});
  const auto [other, other_difference] = labels_and_difference({});
  ASSERT_EQ(every.size(), 58u);
  for (std::size_t i = 0; i < every.size(); ++i) EXPECT_EQ(every[i], static_cast<std::int64_t>(i));
  EXPECT_EQ(other.size(), 29u);
  EXPECT_EQ(every_difference, other_difference);
}

// Each warning goes to standard error after the range and into the report's "warnings"; the
// chart is still made. The range printed is that of the strips on the paper.
TEST_F(RenderCommand, WarnsWhereAReadingWouldMislead) {
  const struct {
    std::vector<std::string> args;
    std::string range;
    std::vector<std::string> warnings;
  } cases[] = {
      {{}, "72.1 - 77.8", {}},
      {{"--step", "0", "--dpi", "600"}, "75 - 75", {}},
      {{"--height", "29.7", "--strips", "80"},
       "71 - 76.9",
       {"20 strips of the 80 asked fall below the paper (from 77 LPI on): the range printed is that of the strips "
        "on it, 71 - 76.9"}},
      {{"--dpi", "720", "--lpi", "400"},
       "397.1 - 402.8",
       {"58 strips at 720 DPI have lens periods under 4 pixels (1.7875 at 402.8 LPI): too few pixels per lens to "
        "print the LPI labelled"}},
      // A uniform chart: no strip can be read as another's, however coarse.
      {{"--dpi", "720", "--lpi", "400", "--step", "0"},
       "400 - 400",
       {"58 strips at 720 DPI have lens periods under 4 pixels (1.8 at 400 LPI): too few pixels per lens to print "
        "the LPI labelled"}},
      // The caption's room: the strips there make way, shortened it keeps the DPI and orientation.
      {{"--caption", "--width", "5"},
       "72.1 - 77.6",
       {"The caption takes the place of the last 2 strips on the paper (77.7 - 77.8 LPI): the range printed is "
        "that of the strips above it, 72.1 - 77.6",
        "The caption was shortened to fit the paper: \"1200 DPI · vertical\""}},
      {{"--caption", "--height", "29.7", "--strips", "80"},
       "71 - 76.6",
       {"The caption takes the place of the last 3 strips on the paper (76.7 - 76.9 LPI): the range printed is "
        "that of the strips above it, 71 - 76.6",
        "20 strips of the 80 asked fall below the paper (from 77 LPI on): the range printed is that of the strips "
        "on it, 71 - 76.6"}},
      // A lens beyond the chart's range by more than half a step matches no strip; within, no word.
      {{"--view", "v.png", "--view-lpi", "77.86"},
       "72.1 - 77.8",
       {"The lens view's 77.86 LPI lies outside the chart's range, 72.1 - 77.8: the lens view shows no matching "
        "strip, and the strip it marks, 77.8 LPI, is only the nearest"}},
      {{"--view", "v.png", "--view-lpi", "72.05"}, "72.1 - 77.8", {}},
      {{"--view", "v.png", "--view-lpi", "77.85"}, "72.1 - 77.8", {}},
      {{"--view", "v.png", "--view-lpi", "60", "--step", "-0.1", "--height", "10"},
       "76 - 74.1",
       {"The lens view's 60 LPI lies outside the chart's range, 76 - 74.1: the lens view shows no matching "
        "strip, and the strip it marks, 74.1 LPI, is only the nearest"}},
      // Strips two rows high are all white rows between strips: nothing to read.
      {{"--dpi", "10"},
       "72.1 - 77.8",
       {"No strip has a grating row: at 10 DPI a strip is 2 pixels high, taken by the two white rows under "
        "each; the range printed cannot be read"}},
      {{"--dpi", "1200x10"},
       "72.1 - 77.8",
       {"No strip has a grating row: at 10 DPI a strip is 2 pixels high, taken by the two white rows under "
        "each; the range printed cannot be read"}},
      {{"--strips", "0"}, "75 - 74.9", {"No strips were asked for (a strip count of 0): the chart has no grating to read"}},
      {{"--strips", "-3"},
       "75.2 - 74.8",
       {"No strips were asked for (a strip count of -3): the chart has no grating to read"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"-o", "c.tiff", "--report", "r.json"}) args.push_back(a);
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("线数测试范围:   " + c.range + "\n", 0), 0u) << r.out;
    std::string err;
    for (const std::string& w : c.warnings) err += "Warning: " + w + "\n";
    EXPECT_EQ(r.err, err) << c.range;
    std::ifstream in(dir_ / "r.json");
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["warnings"], nlohmann::json(c.warnings)) << c.range;
  }
}

// Strips of another height: the count that fits the paper, each strip's rows at that pitch, and
// the lens period of each strip as labelled and as measured.
TEST_F(RenderCommand, TallerStripsAndLensPeriods) {
  const struct {
    std::vector<std::string> args;
    std::int32_t dpi;
    std::size_t strips;
    std::int64_t pitch, strip_height_um;
  } cases[] = {
      {{"--strip-height", "1"}, 1200, 29, 472, 10000},               // 1200 / 2.54 = 472.4
      {{"--strip-height", "1.5", "--height", "29.7"}, 1200, 19, 709, 15000},  // 19.8 strips; 708.66
      {{"--strip-height", "5", "--height", "21", "--dpi", "300", "--lpi", "15", "--step", "0.5"}, 300, 4, 591, 50000},
      {{"--strip-height", "0.2", "--strips", "7", "--dpi", "600"}, 600, 7, 47, 2000},  // 47.24
      // Pitches rounded up: the 145 and 116 strips that fit 29 cm on paper would pass the page's
      // 3425 rows, so the count is the strips whose gratings lie whole on it.
      {{"--strip-height", "0.2", "--dpi", "300"}, 300, 142, 24, 2000},    // 23.62
      {{"--strip-height", "0.25", "--dpi", "300"}, 300, 114, 30, 2500},   // 29.53
      {{"--strip-height", "0.2", "--dpi", "300x1200"}, 300, 145, 94, 2000},  // rows at the 1200 down the page
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"-o", "c.tiff", "--report", "-"}) args.push_back(a);
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << r.out;
    EXPECT_EQ(report["parameters"]["strip_height_um"], c.strip_height_um);
    EXPECT_EQ(report["chart"]["strip_pitch"], c.pitch);
    const nlohmann::json& strips = report["strips"];
    ASSERT_EQ(strips.size(), c.strips) << c.pitch;
    for (std::size_t i = 0; i < strips.size(); ++i) {
      const nlohmann::json& s = strips[i];
      EXPECT_EQ(s["first_row"], static_cast<std::int64_t>(i) * c.pitch) << i;
      EXPECT_EQ(s["last_row"], static_cast<std::int64_t>(i) * c.pitch + c.pitch - 3) << i;
      EXPECT_NEAR(s["lens_period_px"].get<double>(), c.dpi / s["lpi"].get<double>(), 1e-9) << i;
      ASSERT_FALSE(s["measured_lpi"].is_null()) << i;
      EXPECT_NEAR(s["measured_lens_period_px"].get<double>(), c.dpi / s["measured_lpi"].get<double>(), 1e-9) << i;
    }
  }
  // 0.5 cm given is no option at all: the same chart to the byte, past the header's time of day.
  ASSERT_EQ(Run({"--dpi", "300", "-o", "a.tiff"}).status, 0);
  ASSERT_EQ(Run({"--dpi", "300", "--strip-height", "0.5", "-o", "b.tiff"}).status, 0);
  std::ifstream a(dir_ / "a.tiff", std::ios::binary), b(dir_ / "b.tiff", std::ios::binary);
  const std::string with{std::istreambuf_iterator<char>(a), {}}, without{std::istreambuf_iterator<char>(b), {}};
  ASSERT_EQ(with.size(), 302u + 3425u * 310u);
  EXPECT_EQ(with.substr(302), without.substr(302));
}

// The caption names the settings, the day SOURCE_DATE_EPOCH gives and the version, in a room of
// its own: no element of a strip, the band, a stamp or another text line meets it, and the strips
// that made way for it are listed without rows.
TEST_F(RenderCommand, CaptionOnTheSheet) {
  std::string version = Run({"--version"}).out.substr(std::string("pitchgrid-render ").size());
  version.pop_back();
  const std::string whole = "1200 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · vertical · 2026-12-13";
  const struct {
    std::vector<std::string> args;
    std::string text;
    std::size_t strips_with_rows;
  } cases[] = {
      {{"--caption"}, whole + " · Pitchgrid " + version, 56},
      {{"--caption", "--dpi", "300", "--width", "42", "--height", "29.7", "--strip-height", "1", "--lpi", "20",
        "--step", "-0.25", "--orientation", "horizontal"},
       "300 DPI · 20 LPI ± 0.25 per strip · strips 1 cm · 42 x 29.7 cm · horizontal · 2026-12-13 · Pitchgrid " +
           version,
       41},
      {{"--caption", "--dpi", "2880x1440", "--width", "8"},
       "2880x1440 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 8 x 29 cm · vertical", 56},
      {{"--caption", "--label-every-strip", "--dpi", "600", "--strip-height", "0.2"},
       "600 DPI · 75 LPI ± 0.1 per strip · strips 0.2 cm · 21 x 29 cm · vertical · 2026-12-13 · Pitchgrid " + version,
       141},  // the bottom label, moved clear of its stamp, takes the caption's first place
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"-o", "c.tiff", "--report", "-"}) args.push_back(a);
    // The day in UTC, where 2026-12-13 00:00 is still the 12th in New York.
    const Result r = Run(args, "TZ=EST5 SOURCE_DATE_EPOCH=1797120000");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << r.out;
    std::vector<nlohmann::json> others, captions;
    for (const nlohmann::json& e : report["layout"]) (e["kind"] == "caption" ? captions : others).push_back(e);
    ASSERT_EQ(captions.size(), 1u) << c.text;
    const nlohmann::json& caption = captions[0];
    EXPECT_EQ(caption["text"], c.text);
    for (const nlohmann::json& e : others) {
      if (e["kind"] == "rule") continue;  // the inch rules run the page's height, under every text
      EXPECT_FALSE(caption["x1"] < e["x2"] && e["x1"] < caption["x2"] && caption["y1"] < e["y2"] &&
                   e["y1"] < caption["y2"])
          << c.text << " meets " << e.dump();
    }
    const auto with_rows = std::count_if(report["strips"].begin(), report["strips"].end(),
                                         [](const nlohmann::json& s) { return !s["first_row"].is_null(); });
    EXPECT_EQ(static_cast<std::size_t>(with_rows), c.strips_with_rows) << c.text;
  }
}

}  // namespace
