// The chart job the command's options ask for: the entries read, the strip height, the caption and
// the proposed file name. The command and the page both build their job here.
#pragma once

#include <string>

#include "job/chart_job.h"
#include "job/chart_plan.h"
#include "render_options.h"

namespace app {

// The job for the options, its chart going to -o or else to the proposed name (o.chart_path says
// which). Raises the engine's errors and CommandError, as the command reports them.
chart::ChartJob JobOf(Options& o);

// The plan of the chart the options make, with nothing looked at, made or written: the layout a
// photo of that chart is read by. Raises what JobOf and PlanChart raise.
chart::ChartPlan PlanInMemory(Options& o);

// The proposed name, which tells a chart for lenses across the sheet from the upright one.
std::string ProposedName(const Options& o, const chart::Resolution& dpi);

}  // namespace app
