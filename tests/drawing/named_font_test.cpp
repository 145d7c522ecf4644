// A face named by file instead of found through fontconfig, as the page names the one it carries.
// CTest runs each case in a process of its own, so each starts without a face loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "drawing/text.h"
#include "core/errors.h"

namespace chart {
namespace {

const std::string kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const Font kLabelFont{10, 96};

ChartError::Kind KindOfError() {
  try {
    TextWidth(kLabelFont, "75.0 LPI");
  } catch (const ChartError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no error";
  return ChartError::Kind::FontEngine;
}

TEST(NamedFont, IsTheFaceDrawn) {
  UseChartFontFile(kZenHei);
  EXPECT_GT(TextWidth(kLabelFont, "75.0 LPI"), 0);
  EXPECT_EQ(ChartFace().file, kZenHei);
  EXPECT_EQ(ChartFace().family, "WenQuanYi Zen Hei");
}

// A named file that cannot be used is an error, never a reason to take an installed face.
TEST(NamedFont, MissingOrNotAFontIsUnreadable) {
  UseChartFontFile("/nonexistent/chart-font.ttf");
  EXPECT_EQ(KindOfError(), ChartError::Kind::FontUnreadable);
  const auto text = std::filesystem::temp_directory_path() / "pitchgrid-not-a-font.ttf";
  std::ofstream(text) << "not a font";
  UseChartFontFile(text.string());
  EXPECT_EQ(KindOfError(), ChartError::Kind::FontUnreadable);
  std::filesystem::remove(text);
}

TEST(NamedFont, LackingTheChartsCharactersIsMissing) {
  const std::string latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(latin)) GTEST_SKIP() << latin << " is not installed";
  UseChartFontFile(latin);
  EXPECT_EQ(KindOfError(), ChartError::Kind::FontMissing);
}

}  // namespace
}  // namespace chart
