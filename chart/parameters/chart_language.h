// The language of the chart's own words: its two text lines and the caption.
#pragma once

#include <string_view>

namespace chart {

enum class ChartLanguage { Chinese, English };

// "zh" or "en", exactly so; raises ChartError (UnknownWord) naming the text and the words allowed.
ChartLanguage ParseChartLanguage(std::string_view text);

// The word for the language as ParseChartLanguage takes it: "zh" or "en".
std::string_view ChartLanguageName(ChartLanguage language);

}  // namespace chart
