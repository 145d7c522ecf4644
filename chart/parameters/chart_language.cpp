/*
 * Maps each chart language to its word and back. The parse accepts only the exact words that
 * ChartLanguageName gives.
 */
#include "parameters/chart_language.h"

#include <string>

#include "parameters/errors.h"

namespace chart {

std::string_view ChartLanguageName(ChartLanguage language) {
  return language == ChartLanguage::English ? "en" : "zh";
}

ChartLanguage ParseChartLanguage(std::string_view text) {
  for (const ChartLanguage language : {ChartLanguage::Chinese, ChartLanguage::English})
    if (text == ChartLanguageName(language)) return language;
  throw ChartError("'" + std::string(text) + "' is not a chart language: use en or zh", ChartError::Kind::UnknownWord);
}

}  // namespace chart
