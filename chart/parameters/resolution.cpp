/*
 * Maps a page resolution onto a file's axes; horizontal orientation swaps the across and along
 * values.
 */
#include "parameters/resolution.h"

namespace chart {

std::int32_t FileXDpi(const Resolution& dpi, Orientation orientation) {
  return orientation == Orientation::Horizontal ? dpi.along : dpi.across;
}

std::int32_t FileYDpi(const Resolution& dpi, Orientation orientation) {
  return orientation == Orientation::Horizontal ? dpi.across : dpi.along;
}

std::string ResolutionText(const Resolution& dpi, Orientation orientation) {
  const std::string x = std::to_string(FileXDpi(dpi, orientation));
  // Equal axes give one number; across 2880 and along 1440 turned horizontal give "1440x2880".
  return dpi.across == dpi.along ? x : x + "x" + std::to_string(FileYDpi(dpi, orientation));
}

}  // namespace chart
