// The reading's numbers as pitchgrid-read prints them and the page shows them: the LPI and its
// uncertainty to the uncertainty's first digit.
#pragma once

#include <string>

namespace chart {

// Decimals enough for the uncertainty's first digit, two to four.
int DecimalsFor(double uncertainty);

// value to decimals places, with the locale's decimal separator.
std::string ReadingNumber(double value, int decimals);

}  // namespace chart
