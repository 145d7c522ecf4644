/*
 * Tests for turning the chart's text fields into fixed-point parameters held as whole numbers
 * times 10000. They cover the defaults, rounding to fixed point and to a tenth of an LPI, the
 * strip range around the centre index, the range label, and the order in which fields are read and
 * refused. They also cover the strip count taken from a height. EntryOf and MessageOf turn a
 * thrown error into its tagged entry or its text, so each case is a plain comparison.
 */
#include "parameters/chart_parameters.h"

#include <gtest/gtest.h>

#include "message_of.h"
#include "core/errors.h"
#include "parameters/number_text.h"

namespace chart {
namespace {

// The entry a conversion or arithmetic error was tagged with; None for no such error.
template <typename Call>
Entry EntryOf(Call&& call) {
  // Only ConversionError and MathError are caught, and any other exception passes on to the test.
  // A call that throws nothing gives Entry::None.
  try {
    call();
  } catch (const ConversionError& e) {
    return e.entry();
  } catch (const MathError& e) {
    return e.entry();
  }
  return Entry::None;
}

TEST(ChartParameters, DefaultFields) {
  const ChartParameters p = ReadChartParameters(ChartFieldTexts{});
  EXPECT_EQ(p.PaperWidth, 210000);
  EXPECT_EQ(p.PaperHeight, 290000);
  EXPECT_EQ(p.Dpi, 1200);
  EXPECT_EQ(p.CentreLpi, 750000);
  EXPECT_EQ(p.StripCount, 58);
  EXPECT_EQ(p.LpiStep, 1000);
  // With 58 strips the centre index is 29. Strip 0 is therefore 750000 - 29 * 1000 = 721000, and
  // strip 57 is 750000 + 28 * 1000 = 778000.
  EXPECT_EQ(StripLpi(p, 0), 721000);
  EXPECT_EQ(StripLpi(p, 29), 750000);
  EXPECT_EQ(StripLpi(p, 57), 778000);
}

// A product formed in double precision would give 1 for 0.00015; the extended one is a tie.
TEST(ChartParameters, ToFixedPointRoundsExtendedTiesToEven) {
  // The text is scaled by 10000 and ties go to even. "0.00015" gives 1.5 and rounds to 2,
  // "0.00025" gives 2.5 and rounds to 2, and "0.12345" gives 1234.5 and rounds to 1234.
  struct Case {
    const char* text;
    std::int64_t fixed;
  } cases[] = {{"0.00005", 0}, {"0.00015", 2}, {"0.00025", 2}, {"0.12345", 1234},
               {"0.1", 1000},  {"0.1234", 1234}, {"-0.00015", -2}, {"29.7", 297000}};
  for (const Case& c : cases) EXPECT_EQ(ToFixedPoint(ParseDecimal(c.text)), c.fixed) << c.text;
}

TEST(ChartParameters, CentreLpiIsHeldToATenth) {
  // The centre is rounded to tenths, ties to even, then scaled. "75.15" is 751.5 tenths and
  // becomes 752000, while "75.05" is 750.5 tenths and becomes 750000. "74.95" is 749.5 tenths and
  // rounds up to 750000.
  struct Case {
    const char* text;
    std::int64_t centre;
  } cases[] = {{"75.05", 750000}, {"75.15", 752000}, {"75.25", 752000}, {"74.95", 750000},
               {"72.1", 721000},  {"0.04", 0},       {"0.05", 0},       {"0.15", 2000}};
  for (const Case& c : cases) EXPECT_EQ(CentreLpiFromText(c.text), c.centre) << c.text;
}

TEST(ChartParameters, TestableRangeFollowsTheCentreIndex) {
  // In every row, first = 750000 - centre_index * 1000 and last = 750000 + (strips - 1 -
  // centre_index) * 1000. For 0 strips that gives a last below the first, 749000. StripLpi is only
  // checked where there is at least one strip.
  struct Case {
    std::int32_t strips, centre_index;
    std::int64_t first, last;
  } cases[] = {{58, 29, 721000, 778000}, {59, 30, 720000, 778000}, {57, 28, 722000, 778000},
               {5, 2, 748000, 752000},   {3, 2, 748000, 750000},   {1, 0, 750000, 750000},
               {0, 0, 750000, 749000},   {-2, -1, 751000, 748000}};
  for (const Case& c : cases) {
    EXPECT_EQ(CentreIndex(c.strips), c.centre_index) << c.strips;
    const LpiRange r = TestableRange(750000, 1000, c.strips);
    EXPECT_EQ(r.first, c.first) << c.strips;
    EXPECT_EQ(r.last, c.last) << c.strips;
    ChartParameters p{210000, 290000, 1200, 750000, c.strips, 1000};
    if (c.strips > 0) {
      EXPECT_EQ(StripLpi(p, 0), c.first);
      EXPECT_EQ(StripLpi(p, c.strips - 1), c.last);
      EXPECT_EQ(StripLpi(p, c.centre_index), 750000);
    }
  }
}

TEST(ChartParameters, RangeLabel) {
  EXPECT_EQ(RangeLabelText(TestableRange(750000, 1000, 58)), "线数测试范围:   72.1 - 77.8");
  // A step of 1234 gives 750000 - 29 * 1234 = 714214 and 750000 + 28 * 1234 = 784552, printed as
  // 71.4214 and 78.4552. A negative step puts the larger value first.
  EXPECT_EQ(RangeLabelText(TestableRange(750000, 1234, 58)), "线数测试范围:   71.4214 - 78.4552");
  EXPECT_EQ(RangeLabelText(TestableRange(750000, 0, 58)), "线数测试范围:   75 - 75");
  EXPECT_EQ(RangeLabelText(TestableRange(750000, -1000, 58)), "线数测试范围:   77.9 - 72.2");
  SetDecimalSeparator(',');
  EXPECT_EQ(RangeLabelText(TestableRange(750000, 1000, 58)), "线数测试范围:   72,1 - 77,8");
  // The separator is shared by every later number text, so it is set back after the comma case.
  SetDecimalSeparator('.');
}

// Each row: the fields, the error that ends the read, the entry it names, and the DPI read in the
// steps before it (-1: none).
TEST(ChartParameters, ReadStopsAtTheFirstBadFieldInOrder) {
  struct Case {
    ChartFieldTexts texts;
    std::string message;
    Entry entry;
    std::int32_t dpi_after;
  } cases[] = {
      {{"x", "29", "y", "75", "58", "z"}, "'x' is not a valid floating point value", Entry::Width, -1},
      {{"1e15", "29", "300", "75", "58", "0.1"}, "Invalid floating point operation", Entry::Width, -1},
      {{"21", "29.7.", "300", "75", "58", "0.1"}, "'29.7.' is not a valid floating point value", Entry::Height, -1},
      {{"21", "1e15", "300", "75", "58", "0.1"}, "Invalid floating point operation", Entry::Height, -1},
      {{"21", "29", "1200 ", "75", "58", "0.1"}, "'1200 ' is not a valid integer value", Entry::Dpi, -1},
      {{"21", "29", "300", "", "58", "0.1"}, "'' is not a valid floating point value", Entry::Lpi, 300},
      {{"21", "29", "$258", "1e15", "58", "0.1"}, "Invalid floating point operation", Entry::Lpi, 600},
      {{"21", "29", "360", "75", "58.0", "0.1"}, "'58.0' is not a valid integer value", Entry::Strips, 360},
      {{"21", "29", "720", "75", "58", " 0,1"}, "' 0,1' is not a valid floating point value", Entry::Step, 720},
      {{"21", "29", "720", "75", "58", "1e15"}, "Invalid floating point operation", Entry::Step, 720},
  };
  for (const Case& c : cases) {
    // dpi_read is only set after ReadDpi returns, so it stays -1 when the width, height or DPI
    // fails. When the DPI reads, it keeps what was read: "$258" is hexadecimal for 600.
    std::int32_t dpi_read = -1;
    EXPECT_EQ(MessageOf([&] {
                ChartParameters p;
                ReadPaperSize(c.texts, p);
                ReadDpi(c.texts, p);
                dpi_read = p.Dpi;
                ReadPattern(c.texts, p);
              }),
              c.message)
        << c.texts.width;
    // The whole read must stop at the same field as the step-by-step read above.
    EXPECT_EQ(EntryOf([&] { ReadChartParameters(c.texts); }), c.entry) << c.message;
    EXPECT_EQ(dpi_read, c.dpi_after) << c.message;
  }
}

TEST(ChartParameters, AFractionalHeightIsAPaperSize) {
  ChartFieldTexts fractional_height;
  fractional_height.height = "29.7";
  // A height of 29.7 becomes 297000 in fixed point.
  EXPECT_EQ(ReadChartParameters(fractional_height).PaperHeight, 297000);
}

// Two strips per whole centimetre for the 0.5 cm strips; for others, those that fit whole.
TEST(ChartParameters, StripCountFromHeight) {
  struct Case {
    // The count is the number of strips that fit whole. With strips of 10000, "29.7" gives 297000
    // / 10000 = 29.7, so 29. With strips of 7000, "10.5" gives 105000 / 7000 = 15, and with strips
    // of 50000, "1" gives 0.
    const char* height;
    std::int64_t strip_height;
    const char* count;  // or the error's message
  } cases[] = {
      {"29", kStripHeight, "58"},
      {"2000000000", kStripHeight, "4000000000"},  // past 32 bits: the strip count's read refuses it
      {"29.7", kStripHeight, "'29.7' is not a valid integer value"},
      {"29", 10000, "29"},
      {"29.7", 10000, "29"},
      {"10.5", 7000, "15"},
      {"1", 50000, "0"},
      {"abc", 10000, "'abc' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    std::string count;
    const std::string message = MessageOf([&] { count = StripCountFromHeight(c.height, c.strip_height); });
    // A successful call leaves MessageOf's "no error", so the count is compared; any other text is
    // the error itself.
    EXPECT_EQ(message == "no error" ? count : message, c.count) << c.height << " " << c.strip_height;
  }
}

// Where the 0.5 cm strips' count does not read from the height, the error says why, so that a
// front end tells how to write the height without reading it again; its message is the count's.
TEST(ChartParameters, StripCountFromHeightSaysWhyTheHeightGivesNone) {
  using Kind = ConversionError::Kind;
  struct Case {
    // A fractional height is told apart from a whole one written in another form, such as "29.0"
    // or "1e3", and from text that is no number. Whatever the kind, the message always quotes the
    // height as an invalid integer.
    const char* height;
    Kind kind;
  } cases[] = {
      {"29.7", Kind::HeightNotWhole},    {"-0.5", Kind::HeightNotWhole},
      {"29.0", Kind::HeightNotInDigits}, {"1e3", Kind::HeightNotInDigits},
      {"3000000000", Kind::HeightNotInDigits}, {"1e30", Kind::HeightNotInDigits},
      {"abc", Kind::NotANumber},         {"", Kind::NotANumber},
  };
  for (const Case& c : cases) {
    try {
      StripCountFromHeight(c.height);
      ADD_FAILURE() << c.height << " gave a strip count";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.height;
      EXPECT_EQ(std::string(e.what()), "'" + std::string(c.height) + "' is not a valid integer value") << c.height;
    }
  }
}

}  // namespace
}  // namespace chart
