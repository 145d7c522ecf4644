/*
 * Tests for reading and writing number text: ParseDecimal and ParseInteger with the texts they
 * accept and the messages they raise, DecimalText's fifteen-digit output, and IntegerText. The
 * decimal separator is process-wide state, so the fixture resets it around every test.
 */
#include "parameters/number_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "message_of.h"
#include "core/errors.h"

namespace chart {
namespace {

class NumberText : public ::testing::Test {
protected:
  // The separator is reset before and after each test, so a test that switches to a comma cannot
  // leak into the next.
  void SetUp() override { SetDecimalSeparator('.'); }
  void TearDown() override { SetDecimalSeparator('.'); }
};

// Error messages quote the whole text given, so the expected message is built from it.
std::string Quoted(const char* text) { return std::string(1, '\'').append(text).append(1, '\''); }

TEST_F(NumberText, ParseDecimalReadsTheGrammar) {
  struct Case {
    const char* text;
    Extended value;
  } cases[] = {
      {"75", 75},        {"  75", 75},     {"75  ", 75},      {" +75 ", 75},  {"-0.5", -0.5L},
      {"5.", 5},         {".5", 0.5L},     {".", 0},          {"-.", 0},      {"+.", 0},
      {"1e", 1},         {"1E2", 100},     {"1e+2", 100},     {"25e-1", 2.5L}, {"1e-", 1},
      {"0.1", 0.1L},     {"72.1", 72.1L},  {"1e499", 1e499L}, {"1e0499", 1e499L},
      {"00012.50", 12.5L}, {".e5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

TEST_F(NumberText, ParseDecimalRejectsWithTheWholeText) {
  // Tabs are not spaces here, a bare exponent has no significand, and exponents of 4999 and beyond
  // are refused, unlike 499.
  const char* bad[] = {"", " ", "-", "+", "1.2.3", "1,5", "1 000", "7a", "\t7", "7\t", "e5",
                       "1e5000", "1e4999", "--1", "1e+-2", "0x10", "１"};
  for (const char* text : bad)
    EXPECT_EQ(MessageOf([&] { ParseDecimal(text); }),
              Quoted(text) + " is not a valid floating point value") << text;
}

TEST_F(NumberText, ParseDecimalUsesTheRegionalSeparator) {
  SetDecimalSeparator(',');
  EXPECT_EQ(ParseDecimal("72,1"), 72.1L);
  EXPECT_EQ(MessageOf([] { ParseDecimal("72.1"); }), "'72.1' is not a valid floating point value");
  EXPECT_EQ(DecimalText(72.1L), "72,1");
}

TEST_F(NumberText, ParseIntegerReadsDecimalAndHexadecimal) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"1200", 1200},       {"  1200", 1200},   {"+1200", 1200},          {"01200", 1200},
      {"$4B0", 1200},       {"0x4b0", 1200},    {"x4B0", 1200},           {"X4b0", 1200},
      {"0X4B0", 1200},      {"-7", -7},         {"$FFFFFFFF", -1},        {"-$1", -1},
      {"$000000000001", 1}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      {"$80000000", -2147483647 - 1}, {"-0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
}

TEST_F(NumberText, ParseIntegerRejectsWithTheWholeText) {
  // Leading spaces pass but a trailing one does not. "$100000000" needs a 33rd bit, and fractional
  // or exponent forms are not integers.
  const char* bad[] = {"", "   ", "1200 ", "12 00", "+", "-", "$", "0x", "x", "$100000000",
                       "2147483648", "-2147483649", "1.5", "29.7", "1e3", "$G", "+-1", "\t1"};
  for (const char* text : bad)
    EXPECT_EQ(MessageOf([&] { ParseInteger(text); }),
              Quoted(text) + " is not a valid integer value") << text;
}

TEST_F(NumberText, DecimalTextPrintsFifteenDigitsPositionally) {
  struct Case {
    Extended value;
    const char* text;
  } cases[] = {
      {0, "0"},          {-0.0L, "0"},       {72.1L, "72.1"},      {75, "75"},
      {0.5L, "0.5"},     {0.0001L, "0.0001"}, {-0.0001L, "-0.0001"}, {71.4214L, "71.4214"},
      {78.4552L, "78.4552"}, {-3.2L, "-3.2"}, {100, "100"},          {123456789012345, "123456789012345"},
      {999999999999999.9L, "1E+15"}, {1e-5L, "1E-05"}, {1e20L, "1E+20"}, {2.5e-7L, "2.5E-07"},
      {static_cast<Extended>(7780000) / 10000, "778"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalText(c.value), c.text);
}

TEST_F(NumberText, DecimalTextRefusesWhatIsNotANumber) {
  // Infinity and NaN have no digits to print, so they raise the arithmetic messages instead.
  EXPECT_EQ(MessageOf([] { DecimalText(std::numeric_limits<Extended>::infinity()); }), "Floating point overflow");
  EXPECT_EQ(MessageOf([] { DecimalText(std::numeric_limits<Extended>::quiet_NaN()); }),
            "Invalid floating point operation");
}

TEST_F(NumberText, IntegerText) {
  EXPECT_EQ(IntegerText(0), "0");
  EXPECT_EQ(IntegerText(-58), "-58");
  // INT64_MIN has no positive counterpart in 64 bits, yet it prints in full.
  EXPECT_EQ(IntegerText(INT64_MIN), "-9223372036854775808");
}

}  // namespace
}  // namespace chart
