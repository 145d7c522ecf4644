// The plan of the chart the command's options describe, for a command that reads a photo of it.
#pragma once

#include "job/chart_plan.h"
#include "job/chart_request.h"

namespace app {

// The plan of the chart the request makes, with nothing looked at, made or written: the layout a
// photo of that chart is read by. Raises what JobOf and PlanChart raise.
chart::ChartPlan PlanInMemory(chart::ChartRequest& r);

}  // namespace app
