#include "drawing/renderer.h"

#include <limits>
#include <string>

#include "drawing/corner_stamp.h"
#include "drawing/text.h"
#include "parameters/errors.h"

namespace chart {
namespace {

using E = Extended;

std::int64_t RoundQuotient(E a, E b) { return Round(Divide(a, b)); }

// The rows a strip can reach above its top: its markers start 3 rows above its middle.
constexpr std::int64_t kStripReachAbove = 3;

struct StripPlace {
  std::int64_t top, mid;
};

StripPlace PlaceOf(const ChartGeometry& g, std::int32_t i) {
  const std::int64_t top = i * g.StripPitch;
  return {top, top + RoundQuotient(g.StripPitch, 2)};
}

// Strips below the page draw nothing, and with no pitch every strip lands on the first two.
bool StripVisible(const ChartGeometry& g, std::int32_t i) {
  if (g.StripPitch <= 0) return i < 2;
  return PlaceOf(g, i).top - kStripReachAbove < g.PageHeight;
}

void DrawStrip(Raster& page, const ChartGeometry& g, const ChartParameters& p, const Raster& master,
               std::int32_t i, const Font& font) {
  const std::int64_t lpi = StripLpi(p, i);
  const StripPlace at = PlaceOf(g, i);
  if (i % 2 == 0) {
    page.brush = Colour::White;
    TextOut(page, font, g.LabelSize, at.top + g.LabelOffset, LpiText(lpi));
    page.brush = Colour::Black;
    page.Rectangle({Round(0.75L * g.LeftMargin), at.mid - 3, g.LeftMargin, at.mid + 3});
  }
  page.CopyRect({g.LeftMargin, at.top, g.LeftMargin + g.StripWidth, at.top + g.StripPitch - 2}, master,
                {0, 0, SourceSpan(g, p.Dpi, lpi), 1});
  page.brush = Colour::Black;
  page.Rectangle({Round(0.9L * g.LeftMargin), at.mid - 2, g.LeftMargin, at.mid + 2});
}

void DrawCornerStamps(Raster& page, const ChartGeometry& g) {
  const Raster& stamp = CornerStamp();
  page.Draw(0, 0, stamp);
  page.Draw(0, g.PageHeight - 150, stamp);
  page.Draw(g.PageWidth - 150, g.PageHeight - 150, stamp);
  page.Draw(g.PageWidth - 150, 0, stamp);
}

// One rule an inch right of the strips' left edge, then one every inch while within the strips;
// the bottom row of the page is left alone.
void DrawInchRules(Raster& page, const ChartGeometry& g, std::int32_t dpi) {
  page.brush = Colour::Black;
  std::int64_t x = g.LeftMargin + dpi;
  do {
    page.Rectangle({x, 0, x + g.RuleWidth, g.PageHeight - 1});
    x += dpi;
  } while (dpi > 0 && x <= g.LeftMargin + g.StripWidth);
}

// Steps 2 to 7 on a page already sized: everything drawn in order, later over earlier.
void DrawChart(Raster& page, const ChartGeometry& g, const ChartParameters& p, const Raster& master,
               const Font& font) {
  page.brush = Colour::White;
  page.Fill();
  for (std::int32_t i = 0; i < p.StripCount && StripVisible(g, i); ++i) DrawStrip(page, g, p, master, i, font);

  page.CopyRect({Round(Checked(g.PageWidth - Divide(p.Dpi, 8))), 0, g.PageWidth, g.PageHeight}, master,
                {0, 0, g.BandSpan, 1});
  DrawCornerStamps(page, g);
  DrawInchRules(page, g, p.Dpi);

  page.brush = Colour::White;
  TextOut(page, font, RoundQuotient(g.PageWidth, 2) - 392, 32, kMakerLine);
  TextOut(page, font, g.LeftMargin + 800, g.PageHeight - 10 - g.StripPitch, kInstructionLine);
}

Font LabelFont(std::int32_t dpi, int pixels_per_inch) {
  return {static_cast<int>(RoundQuotient(dpi, 10)), pixels_per_inch};
}

// The em grows with the DPI, so the largest that works is found by halving the range.
std::int32_t LargestTextDpi(int pixels_per_inch) {
  std::int64_t good = 0, bad = std::numeric_limits<std::int32_t>::max() + std::int64_t{1};
  while (bad - good > 1) {
    const std::int64_t mid = (good + bad) / 2;
    (EmPixels(LabelFont(static_cast<std::int32_t>(mid), pixels_per_inch)) <= kLargestEm ? good : bad) = mid;
  }
  return static_cast<std::int32_t>(good);
}

}  // namespace

void CheckChartText(std::int32_t dpi, int pixels_per_inch) {
  const std::int64_t em = EmPixels(LabelFont(dpi, pixels_per_inch));
  if (em <= kLargestEm) return;
  throw ChartError("Text " + std::to_string(em) + " pixels high is larger than the font engine can draw (" +
                   std::to_string(kLargestEm) + " at most): the largest DPI that works is " +
                   std::to_string(LargestTextDpi(pixels_per_inch)),
                   ChartError::Kind::TextTooLarge);
}

ChartGeometry ComputeChartGeometry(const ChartParameters& p) {
  ChartGeometry g;
  const E dpi = p.Dpi;
  g.CentreIndex = CentreIndex(p.StripCount);
  g.LabelSize = RoundQuotient(dpi, 10);
  g.RunLength = Round(Checked(Divide(Divide(50000, p.PaperWidth), p.CentreLpi) * 100000000));
  // A run below one column would leave the pattern empty and its loop without end; a cycle
  // beyond 32 bits cannot be laid out. Both come from a width x LPI far outside any real sheet.
  if (g.RunLength < 1)
    throw ChartError("The paper width and centre LPI leave no line pattern: both must be positive "
                     "and width (cm) x LPI below 100000",
                     ChartError::Kind::NoLinePattern);
  if (g.RunLength > std::numeric_limits<std::int32_t>::max() / 6)
    throw ChartError("The paper width and centre LPI make a line pattern too coarse to draw",
                     ChartError::Kind::PatternTooCoarse);
  g.CycleLength = static_cast<std::int32_t>(6 * g.RunLength);
  g.StripPitch = Round(Divide(dpi, 5.08L));
  g.PageWidth = Round(Checked(Divide(p.PaperWidth, 25400) * dpi));
  g.PageHeight = Round(Checked(Divide(p.PaperHeight, 25400) * dpi));
  g.LeftMargin = RoundQuotient(dpi, 2);
  g.StripWidth = Round(Checked(Divide(p.PaperWidth - E{5000}, 25400) * dpi - g.LeftMargin));
  g.LabelOffset = RoundQuotient(g.StripPitch - g.LabelSize, 2);
  g.RuleWidth = RoundQuotient(dpi, 60);
  g.BandSpan = Round(Checked(Divide(static_cast<E>(g.CycleLength) / 8 * p.CentreLpi, 10000)));
  return g;
}

std::int64_t SourceSpan(const ChartGeometry& g, std::int32_t dpi, std::int64_t strip_lpi) {
  return Round(Checked(Divide(Divide(g.StripWidth, dpi) * strip_lpi * g.CycleLength, 10000)));
}

Raster MakeMasterStripe(const ChartGeometry& g) {
  Raster master(kMasterStripeWidth, 1);
  master.Fill();
  master.brush = Colour::Black;
  // Only whole cycles that end before the last column get a run.
  for (std::int64_t start = 0; start + g.CycleLength < kMasterStripeWidth; start += g.CycleLength)
    master.FillRect({start, 0, start + g.RunLength, 1});
  return master;
}

void DrawTestChart(std::int32_t Dpi, std::int32_t StripCount, Raster& PageBitmap,
                   std::int64_t PaperWidth, std::int64_t PaperHeight, std::int64_t CentreLpi,
                   std::int64_t LpiStep, int pixels_per_inch) {
  const ChartParameters p{PaperWidth, PaperHeight, Dpi, CentreLpi, StripCount, LpiStep};
  const ChartGeometry g = ComputeChartGeometry(p);
  CheckChartText(Dpi, pixels_per_inch);
  const Raster master = MakeMasterStripe(g);
  Raster& page = PageBitmap;
  page.SetSize(g.PageWidth, g.PageHeight);
  try {
    DrawChart(page, g, p, master, LabelFont(Dpi, pixels_per_inch));
  } catch (...) {
    // A chart stopped part-way must not be saved as if it were whole: the page is left empty.
    page.SetSize(0, 0);
    throw;
  }
}

}  // namespace chart
