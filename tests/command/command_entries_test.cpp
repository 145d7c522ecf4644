// The entries and options: their defaults, their refusals with the window's messages, the
// locale's decimal separator, the resolution per axis, and help.
#include "render_command.h"

namespace {

// With no arguments every entry takes its default, and the file name is built from them as LPI,
// "i", DPI, "d", width in cm. The size is consistent with one bit per pixel: 29 cm at 1200 DPI is
// 13700.8, so 13701 rows, and 21 cm is 9921 pixels, which at eight to a byte take 1241 bytes a
// row.
TEST_F(RenderCommand, DefaultRunWritesTheProposedFile) {
  const Result r = Run({});
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind from position 0 only matches at the start, so this checks that the range line comes
  // first. With 58 strips 0.1 apart, 29 strips lie below the centre 75 (72.1) and 28 above it
  // (77.8).
  EXPECT_EQ(r.out.rfind("线数测试范围:   72.1 - 77.8\n", 0), 0u) << r.out;
  const fs::path file = dir_ / "75i1200d21cm.tiff";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), kHeader + 13701u * 1241u);
}

// Each message is the value reader's line and then a hint. Where several entries are bad, as with
// --width abc and --dpi x, only the first one read is named. Without --strips the strip count is
// twice --height, so 29 gives the default 58, 29.7 is refused, and 2147483647 doubles past the
// largest int. The 4 GiB case works out like this: 200 cm at 5080 DPI is 400000 pixels, or 50000
// bytes a row, and 120 cm is 240000 rows, so about 12 GB.
TEST_F(RenderCommand, BadEntriesGiveTheWindowsMessages) {
  const Refusal cases[] = {
      {{"--width", "abc", "--dpi", "x"},
       "'abc' is not a valid floating point value\n--width takes the paper width in centimetres, such as 21 or 29.7."},
      {{"--height", " 29,5"},
       "' 29,5' is not a valid floating point value\n--height takes the paper height in centimetres, such as 29."},
      {{"--dpi", "1200 "}, "'1200 ' is not a valid integer value\n--dpi takes a whole number of dots per inch, such as 1200."},
      {{"--lpi", ""}, "'' is not a valid floating point value\n--lpi takes the centre LPI, such as 75 or 60.5."},
      {{"--strips", "1.5"}, "'1.5' is not a valid integer value\n--strips takes a whole number of strips, such as 58."},
      {{"--step", "0.1.2"},
       "'0.1.2' is not a valid floating point value\n--step takes the LPI difference between strips, such as 0.1."},
      {{"--height", "29.7"},
       "'29.7' is not a valid integer value\n--height 29.7 is not a whole number of centimetres: give --strips (two "
       "strips per centimetre)."},
      {{"--height", "1e3"},
       "'1e3' is not a valid integer value\nThe strip count is read from --height as a whole number written in "
       "digits: write it so, or give --strips."},
      {{"--height", "2147483647"},
       "'4294967294' is not a valid integer value\n--height 2147483647 gives 4294967294 strips (two per centimetre), "
       "more than a chart can count (2147483647 at most): give --strips."},
      {{"--width", "200", "--height", "120", "--dpi", "5080"},
       "The chart is too large for a TIFF file: its pixel data pass 4 GiB\nGive --compress deflate to write it "
       "compressed, or lower --dpi or the paper size."},
      {{"--dpi", "122886"},
       "Text 16385 pixels high is larger than the font engine can draw (16384 at most): the largest DPI that works "
       "is 122885\nLower --dpi: the chart text is a tenth of the DPI in points, and the font engine draws text only "
       "so large."},
      {{"--dpi", "2147483647"},
       "Text 286331153 pixels high is larger than the font engine can draw (16384 at most): the largest DPI that "
       "works is 122885\nLower --dpi: the chart text is a tenth of the DPI in points, and the font engine draws "
       "text only so large."},
      {{"--lpi", "-1"},
       "The paper width and centre LPI leave no line pattern: both must be positive and width (cm) x LPI below "
       "100000\n--width and --lpi must both be positive, and the width in centimetres times the LPI below 100000."},
      {{"--lpi", "1e5"},
       "The paper width and centre LPI leave no line pattern: both must be positive and width (cm) x LPI below "
       "100000\n--width and --lpi must both be positive, and the width in centimetres times the LPI below 100000."},
      {{"--width", "0"},
       "Floating point division by zero\n--width and --lpi must not be 0 (the centre LPI is held to 0.1, so an LPI "
       "below 0.05 is 0)."},
      {{"--lpi", "0.04"},
       "Floating point division by zero\n--width and --lpi must not be 0 (the centre LPI is held to 0.1, so an LPI "
       "below 0.05 is 0)."},
      {{"--width", "1e15"},
       "Invalid floating point operation\n--width 1e15 is too large: values must stay below about 9.2 x 10^14."},
      {{"--dpi", "0"},
       "Invalid floating point operation\n--dpi must not be 0: give the printer's physical resolution, such as 1200."},
      {{"--dpi", "0", "--strips", "0"},
       "The chart has no pixels (width or height 0): there is nothing to save\n--width, --height and --dpi give a "
       "page without pixels: the paper must be at least a pixel wide and high at a DPI above 0."},
  };
  // Each case is a separate run with only its own arguments, so one refusal cannot hide another.
  for (const Refusal& c : cases) ExpectRefused(c.args, c.message);
}

// A refused command line prints nothing on standard output; every message goes to standard error.
TEST_F(RenderCommand, ArgumentsAreParsedOneWay) {
  const std::string unknown = "Leave it out, or give one of the options --help lists.";
  const std::string stray = "Every value follows its option, as in --width 21; --help lists the options.";
  const Refusal cases[] = {
      {{"--colour", "red"}, "Unknown option --colour\n" + unknown},
      {{"--widht", "21"}, "Unknown option --widht\n" + unknown},
      {{"-x"}, "Unknown option -x\n" + unknown},
      {{"--dpi"}, "Missing value after '--dpi'\nGive --dpi its value right after it, as --help shows."},
      {{"extra"}, "Unexpected argument 'extra'\n" + stray},
      {{"--dpi", "100", "21"}, "Unexpected argument '21'\n" + stray},
  };
  // The --opt=value and joined -ovalue forms are read like the spaced ones. 10 cm at 100 DPI is
  // 393.7, so 394 pixels, or 50 bytes a row, and 29 cm is 1142 rows.
  for (const Refusal& c : cases) EXPECT_TRUE(ExpectRefused(c.args, c.message).out.empty()) << c.message;
  const Result r = Run({"--dpi=100", "--width=10", "-ox.tiff"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir_ / "x.tiff"), kHeader + 1142u * 50u);

  // Arguments are bytes: a name that is not UTF-8 is the file's name, byte for byte.
  const std::string name = "\xff\xfe x.tiff";
  // At 50 DPI the default page is 21/2.54*50 = 413.4 and 29/2.54*50 = 570.9, which gives 413 x 571
  // pixels.
  const Result bytes = Run({"--dpi", "50", "-o", name});
  EXPECT_EQ(bytes.status, 0) << bytes.err;
  // The summary line follows the range line, so the text after the first newline is compared.
  EXPECT_EQ(bytes.out.substr(bytes.out.find('\n') + 1), name + ": 413 x 571 pixels at 50 DPI\n");
  EXPECT_TRUE(fs::exists(dir_ / name));
}

// Under a locale that writes decimals with a comma, so do the entries, the defaults and the label.
TEST_F(RenderCommand, FollowsTheLocalesDecimalSeparator) {
  const fs::path locales = dir_ / "locales";
  fs::create_directories(locales);
  // The German locale is built into the test's folder, and LOCPATH points the program at it. No
  // system locale is needed, but the run is skipped when localedef has no source.
  const std::string make = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no de_DE locale source to build from";
  const std::string german = "LOCPATH='" + locales.string() + "' LC_ALL=de_DE.UTF-8";
  Result r = Run({"--dpi", "100"}, german);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("线数测试范围:   72,1 - 77,8\n", 0), 0u) << r.out;
  // Under the comma locale a point is not a decimal separator, and even the hint's example is
  // written with a comma.
  r = Run({"--dpi", "100", "--step", "0.1"}, german);
  EXPECT_EQ(r.err, "'0.1' is not a valid floating point value\n--step takes the LPI difference between strips, such as 0,1.\n");
  r = Run({"--dpi", "100", "--step", "0,05", "-o", "x.tiff"}, german);
  // A step of 0.05 moves both ends: 75 - 29*0.05 = 73.55 and 75 + 28*0.05 = 76.4.
  EXPECT_EQ(r.out.rfind("线数测试范围:   73,55 - 76,4\n", 0), 0u) << r.out;
  // Warnings write their numbers as the labels are written.
  EXPECT_NE(r.err.find("(1,3089 at 76,4 LPI)"), std::string::npos) << r.err;
}

// A chart whose strips reach an LPI of 0 or below, and a strip height out of range, are refused
// before anything is made.
TEST_F(RenderCommand, RefusesChartsThatCannotBeRead) {
  // The lowest strip is the centre LPI minus half the strip count (rounded down) times the step.
  // For example, 75 - 29*5 = -70, 0.5 - 29*0.1 = -2.4, and with 60 strips a step of -3 puts strip
  // 60 at 75 - 29*3 = -12.
  const std::string lpi_hint =
      "--lpi, --step and --strips reach a strip LPI of 0 or below: lower --step or --strips, or raise --lpi.";
  const std::string height_hint = "Give the strip height in centimetres, such as 1 for lenses of 10 to 30 LPI.";
  // A height outside 0.2 to 5 cm, or text that is not a number at all, gives the same refusal,
  // which quotes the entry as given.
  const Refusal cases[] = {
      {{"--lpi", "75", "--step", "5"}, "Strip 1 of 58 would have an LPI of -70: every strip's LPI must be above 0\n" + lpi_hint},
      {{"--lpi", "0.5"}, "Strip 1 of 58 would have an LPI of -2.4: every strip's LPI must be above 0\n" + lpi_hint},
      {{"--step", "-3", "--strips", "60"},
       "Strip 60 of 60 would have an LPI of -12: every strip's LPI must be above 0\n" + lpi_hint},
      {{"--strip-height", "0.19"}, "--strip-height takes a height from 0.2 to 5 cm, not '0.19'\n" + height_hint},
      {{"--strip-height", "5.0001"}, "--strip-height takes a height from 0.2 to 5 cm, not '5.0001'\n" + height_hint},
      // Heights that would round to a bound are outside it all the same.
      {{"--strip-height", "0.19999"}, "--strip-height takes a height from 0.2 to 5 cm, not '0.19999'\n" + height_hint},
      {{"--strip-height", "5.00004"}, "--strip-height takes a height from 0.2 to 5 cm, not '5.00004'\n" + height_hint},
      {{"--strip-height", "-1"}, "--strip-height takes a height from 0.2 to 5 cm, not '-1'\n" + height_hint},
      {{"--strip-height", "1cm"}, "--strip-height takes a height from 0.2 to 5 cm, not '1cm'\n" + height_hint},
      {{"--strip-height", ""}, "--strip-height takes a height from 0.2 to 5 cm, not ''\n" + height_hint},
      {{"--height", "1e12", "--strip-height", "1"},
       "'1000000000000' is not a valid integer value\n--height 1e12 holds 1000000000000 strips of --strip-height 1, "
       "more than a chart can count (2147483647 at most): give --strips."},
  };
  // Given --strip-height, the strip count is the height divided by it: 1e12 cm over 1 cm overflows
  // the count, and the message echoes both entries.
  for (const Refusal& c : cases) ExpectRefused(c.args, c.message);
}

// SOURCE_DATE_EPOCH is a whole number of seconds since 1970 within the years a date of four digits
// shows, or the chart is refused before anything is made, --caption or not: the file carries it too.
TEST_F(RenderCommand, SourceDateEpochIsAWholeNumberOfSecondsOrRefused) {
  const std::string hint =
      "Set SOURCE_DATE_EPOCH to the seconds since 1970-01-01 00:00 UTC of the chart's day, such as 1797120000, or "
      "unset it.";
  // The values cover a fraction, a trailing space, a leading plus, a bare sign and a hexadecimal
  // form. They also include -62167219201, one second before year 0 begins, and 253402300800, the
  // first second of year 10000, along with a number past 64 bits.
  for (const char* epoch : {"1.5", "abc", "1797120000 ", "+1797120000", "-", "0x10", "-62167219201", "253402300800",
                            "99999999999999999999"}) {
    const Result r = Run({"--caption", "--dpi", "50"}, std::string("SOURCE_DATE_EPOCH='") + epoch + "'");
    EXPECT_EQ(r.status, 1) << epoch;
    EXPECT_EQ(r.err, std::string("SOURCE_DATE_EPOCH '") + epoch +
                         "' is not a whole number of seconds since 1970 within the years 0 to 9999\n" + hint + "\n");
    // The refusal comes before any output file or temporary is made.
    EXPECT_TRUE(Entries().empty()) << epoch;
  }
  const struct {
    const char* epoch;
    std::string day;
  } days[] = {{"253402300799", "9999-12-31"}, {"-86400", "1969-12-31"}, {"0", "1970-01-01"}};
  for (const auto& d : days) {
    const Result r = Run({"--caption", "--dpi", "300", "-o", "c.tiff", "--report", "-"},
                         std::string("SOURCE_DATE_EPOCH=") + d.epoch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" · " + d.day + " · Pitchgrid"), std::string::npos) << d.epoch;
  }
  // Without --caption too: the chart file's DateTime carries the date.
  EXPECT_EQ(Run({"--dpi", "50", "-o", "c.tiff"}, "SOURCE_DATE_EPOCH=abc").status, 1);
}

// --dpi HxV: the file's horizontal and vertical resolution as a printer lists them. The gratings
// are at the one across the lenses, which for lenses across the sheet is the file's vertical.
TEST_F(RenderCommand, AResolutionPerAxis) {
  const struct {
    std::vector<std::string> args;
    std::string name;
    // With horizontal orientation the lenses lie across the sheet, so the gratings use the file's
    // vertical DPI.
    double measured_at;  // the resolution across the lenses
  } cases[] = {
      {{"--dpi", "2880x1440"}, "75i2880x1440d10cm.tiff", 2880},
      {{"--dpi", "2880X1440", "--orientation", "horizontal", "--strips", "20"}, "75i2880x1440d10cm-horizontal.tiff",
       1440},
      {{"--dpi", "2880x1440", "--compress", "deflate", "-o", "deflate.tiff"}, "deflate.tiff", 2880},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--width", "10", "--height", "5", "--report", "r.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // 10 cm at 2880 DPI is 11338.6, so 11339 pixels, and 5 cm at 1440 is 2834.6, so 2835. Both
    // resolutions are kept separate in the name, the summary and the TIFF tags.
    EXPECT_NE(r.out.find(c.name + ": 11339 x 2835 pixels at 2880x1440 DPI\n"), std::string::npos) << r.out;
    const TiffFile file = ReadTiff(Abs(c.name));
    ASSERT_EQ(file.error, "") << c.name;
    EXPECT_EQ(file.x_resolution, 2880.0f) << c.name;
    EXPECT_EQ(file.y_resolution, 1440.0f) << c.name;
    std::ifstream in(dir_ / "r.json");
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["chart"]["across_dpi"], c.measured_at) << c.name;
    EXPECT_EQ(report["chart"]["file_x_dpi"], 2880) << c.name;
    EXPECT_EQ(report["chart"]["file_y_dpi"], 1440) << c.name;
    // Each case's chart is removed so that the next case reads only its own file.
    fs::remove(dir_ / c.name);
  }

  // Both the same is one DPI: the very file and name of --dpi alone.
  const Result same = Run({"--width", "10", "--height", "5", "--dpi", "300x300"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("75i300d10cm.tiff: 1181 x 591 pixels at 300 DPI\n"), std::string::npos) << same.out;
}

TEST_F(RenderCommand, RefusesResolutionMistakes) {
  const std::string hint =
      "--dpi takes a whole number of dots per inch, such as 1200, or the horizontal and vertical ones joined by x, "
      "such as 2880x1440.";
  // When one half is bad, only that half is quoted, as with 'abc'. A trailing x or a third part
  // quotes the whole entry.
  const Refusal cases[] = {
      {{"--dpi", "2880x"}, "'2880x' is not a valid integer value\n" + hint},
      {{"--dpi", "2880x1440x720"}, "'2880x1440x720' is not a valid integer value\n" + hint},
      {{"--dpi", "2880xabc"}, "'abc' is not a valid integer value\n" + hint},
      {{"--dpi", "abcx1440"}, "'abc' is not a valid integer value\n" + hint},
      // Read whole by the window's rules, x1440 would be the hexadecimal 5184.
      {{"--dpi", "x1440"}, "'x1440' is not a resolution: give two DPIs joined by one x\n" + hint},
      {{"--dpi", "0x1440"}, "'0x1440' is not a resolution: both DPIs must be above 0\n" + hint},
      {{"--dpi", "2880x-1440"}, "'2880x-1440' is not a resolution: both DPIs must be above 0\n" + hint},
      // The entries are read in the window's order: the paper first.
      {{"--width", "abc", "--dpi", "2880x"},
       "'abc' is not a valid floating point value\n--width takes the paper width in centimetres, such as 21 or 29.7."},
  };
  // Whatever part of a resolution is wrong, nothing reaches standard output.
  for (const Refusal& c : cases) EXPECT_TRUE(ExpectRefused(c.args, c.message).out.empty()) << c.message;
}

// Help exits 0 and lists the strip and caption options; version prints the program name and number
// alone.
TEST_F(RenderCommand, HelpAndVersion) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--strips N", "--strip-height CM", "--caption"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "pitchgrid-render 9.0\n");
}

}  // namespace
