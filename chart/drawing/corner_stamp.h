// The stamp drawn at the four corners of every chart: line swatches and the maker's name.
#pragma once

#include "drawing/raster.h"

namespace chart {

// The 150 x 150 picture built into the program, decoded on first use and kept for the process.
const Raster& CornerStamp();

}  // namespace chart
