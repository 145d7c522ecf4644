#include "job/chart_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace chart {
namespace {

// The number as the report writes it, alone in an array.
std::string NumberText(double value) {
  const std::string text = ReportText(nlohmann::json::array({value}));
  return text.substr(6, text.size() - 6 - 3);  // "[\n    " ... "\n]\n"
}

// Whole numbers up to 2^53 as integers; others in the shorter of decimal and exponent form,
// the decimal one on a tie; exponents signed, two digits at least.
TEST(ChartReport, NumbersTakeTheShorterForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {75, "75"},
      {-0.0, "0"},
      {72.1, "72.1"},
      {100000.5, "100000.5"},
      {1e15, "1000000000000000"},
      {9007199254740994.0, "9007199254740994"},
      {1e16, "1e+16"},
      {2.5e21, "2.5e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {12345678901234567890.0, "12345678901234567000"},
      {1e300, "1e+300"},
      {0.1, "0.1"},
      {-0.001, "-0.001"},
      {0.0001, "1e-04"},
      {0.00012, "0.00012"},
      {1.5e-7, "1.5e-07"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

TEST(ChartReport, StringsAreEscapedAndKeptAsUtf8) {
  const struct {
    std::string value;
    const char* text;
  } cases[] = {
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"\b\f\n\r\t\x01\x1f\x7f", R"("\b\f\n\r\t\u0001\u001f)" "\x7f\""},
      {"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\""},
      {"x\xff\xfe" "y", "\"x\xef\xbf\xbd\xef\xbf\xbdy\""},     // each invalid byte
      {"\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\""},            // a sequence cut short
      {"\xc0\xaf\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // overlong, surrogate
  };
  for (const auto& c : cases) {
    const std::string text = ReportText(nlohmann::json::array({c.value}));
    EXPECT_EQ(text.substr(6, text.size() - 6 - 3), c.text) << c.text;
  }
}

// Members in alphabetical order, four spaces a level, empty containers over two lines.
TEST(ChartReport, Layout) {
  const nlohmann::json tree{{"strips", nlohmann::json::array()},
                            {"chart", nlohmann::json::object()},
                            {"b", nullptr},
                            {"a", {1, "x", true, {{"k", 2.5}}}}};
  EXPECT_EQ(ReportText(tree),
            "{\n"
            "    \"a\": [\n"
            "        1,\n"
            "        \"x\",\n"
            "        true,\n"
            "        {\n"
            "            \"k\": 2.5\n"
            "        }\n"
            "    ],\n"
            "    \"b\": null,\n"
            "    \"chart\": {\n"
            "    },\n"
            "    \"strips\": [\n"
            "    ]\n"
            "}\n");
}

}  // namespace
}  // namespace chart
