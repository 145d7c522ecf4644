// The page painted band by band, and everything that reads it from bands, against the whole page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/caption.h"
#include "drawing/painted_rows.h"
#include "drawing/preview.h"
#include "drawing/renderer.h"
#include "files/turned_rows.h"
#include "measurement/lens_view.h"
#include "measurement/strip_measure.h"

namespace chart {
namespace {

// A page to test on. Only the name, parameters and resolution are required; the strip height
// defaults to kStripHeight, with no label on every strip and no caption.
struct Setting {
  const char* name;
  ChartParameters p;  // micrometres, DPI, LPI x 10000, strips, step x 10000
  Resolution r;
  std::int64_t strip_height = kStripHeight;
  bool every_label = false;
  bool caption = false;
};

// The settings vary the resolution per axis, the strip height, labels and caption, and give one
// negative step. Each name also becomes the test's name, with everything but letters and digits
// dropped.
const Setting kSettings[] = {
    {"A4 at 300 DPI", {210000, 290000, 300, 750000, 58, 1000}, {300, 300}},
    {"small at 1200 DPI", {50000, 30000, 1200, 600000, 6, 500}, {1200, 1200}},
    {"per axis 2880 x 1440", {100000, 80000, 2880, 750000, 16, 1000}, {2880, 1440}},
    {"taller strips, every label", {210000, 297000, 1200, 200000, 29, 5000}, {1200, 1200}, 10000, true},
    {"caption", {210000, 290000, 600, 750000, 58, 1000}, {600, 600}, kStripHeight, false, true},
    {"strips lower than their labels", {100000, 60000, 600, 750000, 30, 1000}, {600, 600}, 2000, true},
    {"strips below the paper", {100000, 50000, 720, 400000, 40, -1000}, {720, 720}},
    {"moderately large at 2400 DPI", {300000, 200000, 2400, 1000000, 40, 500}, {2400, 2400}},
};

ChartLayout LayoutOf(const Setting& s) {
  // When the setting asks for a caption, placing it must give no value, so a caption that does not
  // fit fails that setting.
  ChartLayout layout = LayOutChart(s.p, s.r, 96, s.strip_height);
  if (s.every_label) LabelEveryStrip(layout);
  if (s.caption) {
    CaptionFacts facts{"600", 750000, 1000, kStripHeight, "21", "29", Orientation::Vertical, "2026-12-14", "9.0"};
    EXPECT_FALSE(PlaceCaption(layout, facts).has_value());
  }
  return layout;
}

// The reference page is painted whole in one call; every band reader below is compared with it.
Raster WholePage(const ChartLayout& layout) {
  Raster page;
  DrawTestChart(layout, page);
  return page;
}

// Sizes are checked first so the row loop runs over both. Then each row is compared in memory and
// again in the form MakeFileRow gives for the file, and the first mismatch stops the comparison
// with its row.
void ExpectRowsEqual(PageRows& expected, PageRows& actual, const std::string& what) {
  ASSERT_EQ(expected.Width(), actual.Width()) << what;
  ASSERT_EQ(expected.Height(), actual.Height()) << what;
  std::vector<std::uint8_t> a(expected.RowBytes()), b(expected.RowBytes());
  for (std::int64_t y = 0; y < expected.Height(); ++y) {
    ASSERT_EQ(std::memcmp(expected.Row(y), actual.Row(y), expected.RowBytes()), 0) << what << ", row " << y;
    expected.MakeFileRow(y, a.data());
    actual.MakeFileRow(y, b.data());
    ASSERT_EQ(a, b) << what << ", file row " << y;
  }
}

class PageBands : public testing::TestWithParam<Setting> {};

TEST_P(PageBands, RowBandsOfEverySizeAreThePage) {
  const ChartLayout layout = LayoutOf(GetParam());
  const Raster page = WholePage(layout);
  PagePainter painter(layout);
  // The band sizes are the smallest possible, a middle one and PaintedRows' own kBandBytes. The
  // same painter serves every size, so its output must not depend on what it painted before.
  for (std::size_t band_bytes : {std::size_t{1}, std::size_t{5000}, PaintedRows::kBandBytes}) {
    UprightRows whole(page);
    PaintedRows bands(painter, band_bytes);
    ExpectRowsEqual(whole, bands, std::string(GetParam().name) + ", bands of " + std::to_string(band_bytes) + " bytes");
  }
}

TEST_P(PageBands, RowsAskedOutOfOrderAreThePage) {
  const ChartLayout layout = LayoutOf(GetParam());
  const Raster page = WholePage(layout);
  PagePainter painter(layout);
  PaintedRows bands(painter, 20000);
  for (std::int64_t k = 0; k < 200; ++k) {
    // Rows are visited scattered rather than in order, so bands are painted again for rows already
    // left behind. For k = 1 the row is 7932 reduced by the page height.
    const std::int64_t y = (k * 7919 + 13) % page.Height();
    ASSERT_EQ(std::memcmp(page.Row(y), bands.Row(y), page.RowBytes()), 0) << "row " << y;
  }
}

// Rectangles one after the other from one painter, as the measurement and the lens view ask for
// them: one-row areas from the same left edge to different right edges, then from another left
// edge, then a block; each is that part of the page, pixel for pixel.
TEST_P(PageBands, AnyRectangleIsThatPartOfThePage) {
  const ChartLayout layout = LayoutOf(GetParam());
  const Raster page = WholePage(layout);
  PagePainter painter(layout);
  // y is one row inside the first strip's grating. The areas repeat a full-width row after
  // narrower ones, move the left edge to 13, step to the next row, and end with a block cut at the
  // page's foot.
  const std::int64_t w = page.Width(), y = layout.strips.front().grating.y1 + 1;
  const Rect areas[] = {{0, y, w, y + 1},          {0, y, w / 2, y + 1},        {0, y, w / 3 + 7, y + 1},
                        {0, y, w, y + 1},          {13, y, w - 5, y + 1},       {13, y, w / 4 + 70, y + 1},
                        {13, y + 1, w / 4 + 70, y + 2}, {w / 5, y - 1, w - 9, std::min(y + 99, page.Height())}};
  for (const Rect& area : areas) {
    Raster band;
    painter.Paint(band, area);
    // The painter sizes the raster to the area it was asked for.
    ASSERT_EQ(band.Width(), area.x2 - area.x1);
    ASSERT_EQ(band.Height(), area.y2 - area.y1);
    for (std::int64_t by = 0; by < band.Height(); ++by)
      for (std::int64_t bx = 0; bx < band.Width(); ++bx)
        ASSERT_EQ(band.Pixel(bx, by), page.Pixel(area.x1 + bx, area.y1 + by))
            << GetParam().name << ": area " << area.x1 << "," << area.y1 << " to " << area.x2 << "," << area.y2
            << ", pixel " << bx << "," << by;
  }
}

TEST_P(PageBands, TurnedColumnBandsAreThePageTurned) {
  const ChartLayout layout = LayoutOf(GetParam());
  const Raster page = WholePage(layout);
  PagePainter painter(layout);
  // 100 columns are taken as 64: a band is whole words of the page.
  for (std::int64_t columns : {64, 100, 1024}) {
    TurnedRows whole(page);
    // The turned page whole and painted in column bands must agree row by row, in memory and in
    // file form.
    TurnedBands bands(painter, columns);
    ExpectRowsEqual(whole, bands, std::string(GetParam().name) + ", bands of " + std::to_string(columns) + " columns");
  }
}

TEST_P(PageBands, ReadersOfBandsSeeThePage) {
  const Setting& s = GetParam();
  const ChartLayout layout = LayoutOf(s);
  const Raster page = WholePage(layout);
  PagePainter painter(layout);
  {
    // Bands of a single byte must give the same runs and measured LPI for every strip as the whole
    // page.
    PaintedRows bands(painter, 1);
    const ChartMeasure expected = MeasureStrips(page, layout), actual = MeasureStrips(bands, layout);
    ASSERT_EQ(expected.strips.size(), actual.strips.size());
    for (std::size_t i = 0; i < expected.strips.size(); ++i) {
      EXPECT_EQ(expected.strips[i].runs, actual.strips[i].runs) << "strip " << i;
      EXPECT_EQ(expected.strips[i].measured_lpi, actual.strips[i].measured_lpi) << "strip " << i;
    }
  }
  {
    PaintedRows bands(painter);
    // Both previews are made at the setting's own resolution, so per-axis settings are covered.
    const Raster expected = MakePreview(page, s.r), actual = MakePreview(bands, s.r);
    ASSERT_EQ(expected.Height(), actual.Height());
    for (std::int64_t y = 0; y < expected.Height(); ++y)
      ASSERT_EQ(std::memcmp(expected.Row(y), actual.Row(y), expected.RowBytes()), 0) << "preview row " << y;
  }
  {
    PaintedRows bands(painter);
    EXPECT_EQ(MakeGreyPreview(page, s.r).pixels,
              MakeGreyPreview(bands, s.r).pixels);
  }
  for (LensViewForm form : {LensViewForm::Sheet, LensViewForm::Frames}) {
    // The centre LPI is held times 10000, so 750000 is passed as 75. Every picture of each form
    // must match the whole page's.
    const LensViewLayout lens = LayOutLensView(layout, static_cast<Extended>(layout.parameters.CentreLpi) / 10000, form);
    PaintedRows bands(painter, 1);
    const std::vector<GreyImage> expected = MakeLensViewPictures(page, lens), actual = MakeLensViewPictures(bands, lens);
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(expected[k].pixels, actual[k].pixels) << "picture " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, PageBands, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<Setting>& info) {
                           std::string name;
                           // Only letters and digits survive, so "per axis 2880 x 1440" becomes
                           // "peraxis2880x1440". The cast keeps std::isalnum from getting a
                           // negative char.
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace chart
