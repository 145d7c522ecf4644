/*
 * Converts an orientation to its word and back; parsing compares the text with each orientation's
 * word, so the two functions stay each other's inverse.
 */
#include "parameters/orientation.h"

#include <string>

#include "core/errors.h"

namespace chart {

std::string_view OrientationName(Orientation orientation) {
  return orientation == Orientation::Horizontal ? "horizontal" : "vertical";
}

Orientation ParseOrientation(std::string_view text) {
  for (const Orientation orientation : {Orientation::Vertical, Orientation::Horizontal})
    if (text == OrientationName(orientation)) return orientation;
  // Matching is exact, so text in other case or with surrounding spaces raises UnknownWord.
  throw ChartError("'" + std::string(text) + "' is not an orientation: use vertical or horizontal",
                   ChartError::Kind::UnknownWord);
}

}  // namespace chart
