// The chart's own words in English or Chinese: only the two text lines (and a caption) change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/caption.h"
#include "drawing/chart_layout.h"
#include "drawing/raster.h"
#include "drawing/renderer.h"
#include "drawing/text.h"
#include "parameters/chart_language.h"
#include "parameters/errors.h"

namespace chart {
namespace {

TEST(ChartLanguage, TheWordsTaken) {
  EXPECT_EQ(ParseChartLanguage("zh"), ChartLanguage::Chinese);
  EXPECT_EQ(ParseChartLanguage("en"), ChartLanguage::English);
  for (const char* text : {"", "EN", "fr", "en ", "english"}) {
    try {
      ParseChartLanguage(text);
      ADD_FAILURE() << text;
    } catch (const ChartError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a chart language: use en or zh");
      EXPECT_EQ(e.kind(), ChartError::Kind::UnknownWord);
    }
  }
}

bool Inside(const Rect& r, std::int64_t x, std::int64_t y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; }

ChartLayout LaidOut(const ChartParameters& p, const Resolution& r, ChartLanguage language) {
  ChartBasis basis = BasisOf(p, r);
  basis.language = language;
  return LayOutFromBasis(basis);
}

// Every element but the two lines lies where it lies in Chinese, and the pages differ in no pixel
// outside the lines' cells; the English instruction line, though longer, reaches the reference
// band no sooner than the Chinese one.
TEST(ChartLanguage, OnlyTheTextLinesChange) {
  const struct {
    ChartParameters p;
    Resolution r;
  } cases[] = {
      {{200000, 280000, 720, 750000, 56, 1000}, {720, 720}},
      {{210000, 290000, 300, 750000, 58, 1000}, {300, 300}},
      {{100000, 80000, 1440, 750000, 16, 1000}, {1440, 720}},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.r.across) + "x" + std::to_string(c.r.along);
    const ChartLayout zh = LaidOut(c.p, c.r, ChartLanguage::Chinese);
    const ChartLayout en = LaidOut(c.p, c.r, ChartLanguage::English);
    EXPECT_EQ(zh.text_lines[0].text, kMakerLine) << name;
    EXPECT_EQ(en.text_lines[0].text, kMakerLineEn) << name;
    EXPECT_EQ(en.text_lines[1].text, kInstructionLineEn) << name;
    // Where the Chinese line fits before the band, so does the English one, set smaller if need be.
    if (zh.text_lines[1].cell.x2 <= zh.band.x1) {
      EXPECT_LE(en.text_lines[1].cell.x2, en.band.x1) << name;
    }
    const std::vector<LayoutElement> a = LayoutElements(zh), b = LayoutElements(en);
    ASSERT_EQ(a.size(), b.size()) << name;
    std::vector<Rect> lines;
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].kind, b[i].kind) << name;
      if (a[i].kind == ElementKind::MakerLine || a[i].kind == ElementKind::InstructionLine) {
        lines.push_back(a[i].rect), lines.push_back(b[i].rect);
        continue;
      }
      EXPECT_TRUE(a[i].rect.x1 == b[i].rect.x1 && a[i].rect.y1 == b[i].rect.y1 && a[i].rect.x2 == b[i].rect.x2 &&
                  a[i].rect.y2 == b[i].rect.y2 && a[i].text == b[i].text)
          << name << " element " << i;
    }
    Raster zh_page, en_page;
    DrawTestChart(zh, zh_page);
    DrawTestChart(en, en_page);
    std::int64_t differing = 0;
    for (std::int64_t y = 0; y < zh_page.Height(); ++y)
      for (std::int64_t x = 0; x < zh_page.Width(); ++x) {
        bool in_line = false;
        for (const Rect& r : lines) in_line = in_line || Inside(r, x, y);
        if (!in_line) differing += zh_page.Pixel(x, y) != en_page.Pixel(x, y);
      }
    EXPECT_EQ(differing, 0) << name;
  }
}

// A caption whose language is chosen speaks it; without, it is as it always was.
TEST(ChartLanguage, TheCaptionsWords) {
  CaptionFacts facts{"1440x720", 750000, -1000, 5000, "21", "29", Orientation::Horizontal, "2026-12-13", "9.0"};
  EXPECT_EQ(CaptionText(facts),
            "1440x720 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · horizontal · 2026-12-13 · "
            "Pitchgrid 9.0");
  facts.language = ChartLanguage::Chinese;
  EXPECT_EQ(CaptionText(facts),
            "1440x720 DPI · 75 LPI，每条 ± 0.1 · 条高 0.5 cm · 21 x 29 cm · 横向 · 2026-12-13 · Pitchgrid 9.0");
}

}  // namespace
}  // namespace chart
