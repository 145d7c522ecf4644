/*
 * Tests the field conversions: StripCountForHeight doubles an integer height given as text, and
 * RangeForFields reads DPI, LPI, strip count and step into a range, storing the DPI in CurrentDpi
 * before the later fields are read.
 */
#include "fields.h"

#include <gtest/gtest.h>

#include "message_of.h"

namespace app {
namespace {

TEST(Fields, StripCountForHeight) {
  EXPECT_EQ(StripCountForHeight("29"), "58");
  EXPECT_EQ(StripCountForHeight("0"), "0");
  EXPECT_EQ(StripCountForHeight("-3"), "-6");
  // Twice the largest 32-bit int comes back whole, 4294967294, not wrapped.
  EXPECT_EQ(StripCountForHeight("2147483647"), "4294967294");
  EXPECT_EQ(MessageOf([] { StripCountForHeight("29.7"); }), "'29.7' is not a valid integer value");
}

TEST(Fields, RangeForFieldsStoresTheDpiFirst) {
  CurrentDpi = 0;
  EXPECT_EQ(chart::RangeLabelText(RangeForFields("1200", "75", "58", "0.1")), "线数测试范围:   72.1 - 77.8");
  EXPECT_EQ(CurrentDpi, 1200);
  EXPECT_EQ(MessageOf([] { RangeForFields("600", "", "58", "0.1"); }),
            "'' is not a valid floating point value");
  EXPECT_EQ(CurrentDpi, 600);
  EXPECT_EQ(MessageOf([] { RangeForFields("x", "75", "58", "0.1"); }),
            "'x' is not a valid integer value");
  // A bad LPI still stores the new DPI, 600, but a bad DPI fails before storing, so 600 stays.
  EXPECT_EQ(CurrentDpi, 600);
  EXPECT_EQ(MessageOf([] { RangeForFields("300", "75", "58", "1e15"); }),
            "Invalid floating point operation");
  EXPECT_EQ(MessageOf([] { RangeForFields("300", "75", "2147483647", "900000000000"); }),
            "Invalid floating point operation");
}

}  // namespace
}  // namespace app
