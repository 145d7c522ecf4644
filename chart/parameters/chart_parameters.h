// The six chart entries in fixed point, and every value derived from them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// x * 10000, nearest, ties to even.
std::int64_t ToFixedPoint(Extended x);

// The centre LPI text held to 0.1 LPI, kept x 10000.
std::int64_t CentreLpiFromText(std::string_view text);

// Reads the fields in order (width, height, DPI, LPI, strips, step); the first failure ends it.
// after_paper_size runs once the width and height have been read, before the DPI; dpi_read as
// soon as the DPI has parsed, also when a later field then fails (the window keeps that DPI).
ChartParameters ReadChartParameters(const ChartFieldTexts& texts,
                                    const std::function<void()>& after_paper_size = {},
                                    const std::function<void(std::int32_t dpi)>& dpi_read = {});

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
