/*
 * Prints a reading to as many decimals as its uncertainty's first digit needs, with the locale's
 * separator.
 */
#include "reading/reading_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "parameters/number_text.h"

namespace chart {

int DecimalsFor(double uncertainty) {
  if (!(uncertainty > 0)) return 4;
  // For example, 0.034 gives floor(-1.47) = -2, hence 2 decimals; 0.5 gives 1, clamped to 2.
  return std::clamp(static_cast<int>(-std::floor(std::log10(uncertainty))), 2, 4);
}

std::string ReadingNumber(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  // Any decimal point printed is replaced by the locale's separator.
  if (const std::size_t dot = s.find('.'); dot != std::string::npos) s[dot] = DecimalSeparator();
  return s;
}

}  // namespace chart
