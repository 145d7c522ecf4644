// The resolution a chart is drawn, measured and written at, per axis.
#pragma once

#include <cstdint>
#include <string>

#include "parameters/orientation.h"

namespace chart {

// The page's resolution per axis: across the lenses (the page's horizontal, where the gratings'
// pitch lies) and along them (its vertical, where the strips and the text's height lie). A
// printer that lists two resolutions prints the page at both; for most, both are one DPI.
struct Resolution {
  std::int32_t across = 0;
  std::int32_t along = 0;
};

// The resolution across a file's columns (its XResolution) and down its rows (YResolution). For
// lenses across the sheet the file holds the page turned a quarter turn, so its rows run across
// the lenses.
std::int32_t FileXDpi(const Resolution& dpi, Orientation orientation);
std::int32_t FileYDpi(const Resolution& dpi, Orientation orientation);

// "1200", or, for a resolution per axis, the file's x and y resolutions as a printer lists them:
// "2880x1440".
std::string ResolutionText(const Resolution& dpi, Orientation orientation);

}  // namespace chart
