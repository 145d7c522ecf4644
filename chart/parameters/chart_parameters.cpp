/*
 * Turns the entry texts into fixed-point parameters (values x 10000) and derives each strip's LPI
 * and the tested range from them. Entries are read in order, each through ReadEntry so a failure
 * names its entry. Every step goes through Checked and Round, so an overflow or NaN raises
 * MathError instead of wrapping.
 */
#include "parameters/chart_parameters.h"

#include <cmath>

#include "parameters/number_text.h"

namespace chart {

std::int64_t ToFixedPoint(Extended x) { return Round(Checked(x * 10000)); }

std::int64_t CentreLpiFromText(std::string_view text) {
  // Held to 0.1 LPI: n tenths, then n / 10 x 10000 (exactly 1000 n) checked against 64 bits.
  const std::int64_t tenths = Round(Checked(ParseDecimal(text) * 10));
  // Example: "75.04" gives 750.4, rounded to 750 tenths, then 75.0 x 10000 = 750000.
  return Round(Checked(static_cast<Extended>(tenths) / 10 * 10000));
}

std::string StripCountFromHeight(std::string_view height_text, std::int64_t strip_height) {
  // Computed in 64 bits, so a height beyond the 32-bit strip count shows its true double and
  // the strip-count field then reports it as not a valid integer.
  if (strip_height == kStripHeight) {
    try {
      // Example: "29" gives 58 strips. "29.5" fails ParseInteger and falls to the handler.
      return IntegerText(2 * static_cast<std::int64_t>(ParseInteger(height_text)));
    } catch (const ConversionError& e) {
      // Says why the height gives no count, for a front end that tells how to write it.
      long double height = 0;
      try {
        // Reread as a decimal only to say why. If it is no number at all, the original NotANumber
        // error goes on.
        height = static_cast<long double>(ParseDecimal(height_text));
      } catch (const ConversionError&) {
        throw e;
      }
      throw ConversionError(e.what(), height != std::trunc(height) ? ConversionError::Kind::HeightNotWhole
                                                                   : ConversionError::Kind::HeightNotInDigits);
    }
  }
  // Other strip heights fit as many whole strips as the height holds. Example: "29" with 7000
  // gives 290000 / 7000 = 41.43, truncated to 41.
  return IntegerText(Trunc(Divide(ParseDecimal(height_text) * 10000, strip_height)));
}

void ReadPaperSize(const ChartFieldTexts& texts, ChartParameters& p) {
  p.PaperWidth = ReadEntry(Entry::Width, [&] { return ToFixedPoint(ParseDecimal(texts.width)); });
  p.PaperHeight = ReadEntry(Entry::Height, [&] { return ToFixedPoint(ParseDecimal(texts.height)); });
}

void ReadDpi(const ChartFieldTexts& texts, ChartParameters& p) {
  p.Dpi = ReadEntry(Entry::Dpi, [&] { return ParseInteger(texts.dpi); });
}

void ReadPattern(const ChartFieldTexts& texts, ChartParameters& p) {
  p.CentreLpi = ReadEntry(Entry::Lpi, [&] { return CentreLpiFromText(texts.lpi); });
  p.StripCount = ReadEntry(Entry::Strips, [&] { return ParseInteger(texts.strips); });
  p.LpiStep = ReadEntry(Entry::Step, [&] { return ToFixedPoint(ParseDecimal(texts.step)); });
}

ChartParameters ReadChartParameters(const ChartFieldTexts& texts) {
  ChartParameters p;
  ReadPaperSize(texts, p);
  ReadDpi(texts, p);
  ReadPattern(texts, p);
  return p;
}

std::int32_t CentreIndex(std::int32_t strip_count) {
  // Example: 58 gives 29; 5 gives 2.5, rounded to 2 (ties to even); 7 gives 3.5, rounded to 4.
  return static_cast<std::int32_t>(Round(static_cast<Extended>(strip_count) / 2));
}

LpiRange TestableRange(std::int64_t centre_lpi, std::int64_t lpi_step, std::int32_t strip_count) {
  const Extended step = static_cast<Extended>(lpi_step);
  LpiRange range;
  // Example: centre 750000, step 1000, 58 strips: first = 750000 - 29 x 1000 = 721000 (72.1), last
  // = 721000 + 57 x 1000 = 778000 (77.8).
  range.first = Round(Checked(static_cast<Extended>(centre_lpi) - CentreIndex(strip_count) * step));
  range.last = Round(Checked(static_cast<Extended>(range.first) + (static_cast<Extended>(strip_count) - 1) * step));
  return range;
}

std::string RangeLabelText(LpiRange range) {
  return "线数测试范围:   " + LpiText(range.first) + " - " + LpiText(range.last);
}

std::int64_t StripLpi(const ChartParameters& p, std::int32_t i) {
  const Extended offset = static_cast<Extended>(i) - CentreIndex(p.StripCount);
  return Round(Checked(static_cast<Extended>(p.CentreLpi) + offset * static_cast<Extended>(p.LpiStep)));
}

std::string LpiText(std::int64_t lpi) { return DecimalText(static_cast<Extended>(lpi) / 10000); }

}  // namespace chart
