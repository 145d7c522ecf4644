// The six chart entries in fixed point, and every value derived from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "parameters/extended.h"

namespace chart {

struct ChartParameters {
  std::int64_t PaperWidth = 0;   // micrometres (cm x 10000)
  std::int64_t PaperHeight = 0;  // micrometres (cm x 10000)
  std::int32_t Dpi = 0;
  std::int64_t CentreLpi = 0;    // LPI x 10000, a whole multiple of 1000
  std::int32_t StripCount = 0;
  std::int64_t LpiStep = 0;      // LPI x 10000
};

// The texts of the six entry fields, as typed.
struct ChartFieldTexts {
  std::string width = "21";
  std::string height = "29";
  std::string dpi = "1200";
  std::string lpi = "75";
  std::string strips = "58";
  std::string step = "0.1";
};

// The height of one strip on paper, micrometres, where none is given: 0.5 cm.
constexpr std::int64_t kStripHeight = 5000;

// Runs read, and tags a ConversionError or MathError it raises with the entry (where none is
// tagged yet) before letting it go on.
template <typename Read>
auto ReadEntry(Entry entry, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (ConversionError& e) {
    if (e.entry() == Entry::None) e.SetEntry(entry);
    throw;
  } catch (MathError& e) {
    if (e.entry() == Entry::None) e.SetEntry(entry);
    throw;
  }
}

// The strip count where none is given, as the text of the strips entry: for strips of
// kStripHeight, two per whole centimetre of the height text (one that is not a whole number in
// digits is refused as not a valid integer); for other strips, as many as fit the height whole.
// Raises ConversionError for a height text that does not read so; for strips of kStripHeight,
// of the kind that tells why (HeightNotWhole, HeightNotInDigits) where the height is a number.
std::string StripCountFromHeight(std::string_view height_text, std::int64_t strip_height = kStripHeight);

// x * 10000, nearest, ties to even.
std::int64_t ToFixedPoint(Extended x);

// The centre LPI text held to 0.1 LPI, kept x 10000.
std::int64_t CentreLpiFromText(std::string_view text);

// The fields are read in order (width, height, DPI, LPI, strips, step), the first failure ending
// the read with its ConversionError or MathError tagged with the entry. A front end that acts
// between them (derives the strip count once the paper size is read, keeps the DPI once it is)
// takes the three steps itself; ReadChartParameters takes them one after the other.
void ReadPaperSize(const ChartFieldTexts& texts, ChartParameters& p);  // width, height
void ReadDpi(const ChartFieldTexts& texts, ChartParameters& p);
void ReadPattern(const ChartFieldTexts& texts, ChartParameters& p);  // centre LPI, strips, step
ChartParameters ReadChartParameters(const ChartFieldTexts& texts);

// The 0-based index of the strip that carries the centre LPI: StripCount / 2, ties to even.
std::int32_t CentreIndex(std::int32_t strip_count);

struct LpiRange {
  std::int64_t first = 0;  // top strip, LPI x 10000
  std::int64_t last = 0;   // bottom strip, LPI x 10000
};

LpiRange TestableRange(std::int64_t centre_lpi, std::int64_t lpi_step, std::int32_t strip_count);

std::string RangeLabelText(LpiRange range);

// LPI x 10000 of strip i, counted from 0 at the top.
std::int64_t StripLpi(const ChartParameters& parameters, std::int32_t i);

// An LPI kept x 10000 as the chart and the label print it.
std::string LpiText(std::int64_t lpi);

}  // namespace chart
