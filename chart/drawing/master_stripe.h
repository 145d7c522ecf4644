// The line pattern every grating is cut from.
#pragma once

#include "drawing/raster.h"
#include "drawing/chart_layout.h"
#include "parameters/chart_parameters.h"

namespace chart {

// One row, 300000 columns: a black run of RunLength at the start of every whole cycle.
Raster MakeMasterStripe(const ChartGeometry& g);

}  // namespace chart
