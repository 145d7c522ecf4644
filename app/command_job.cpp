#include "command_job.h"

namespace app {

chart::ChartPlan PlanInMemory(chart::ChartRequest& r) {
  chart::ChartJob job = chart::JobOf(r);
  job.chart = {r.chart_path, chart::OutputOption(chart::OutputKind::Chart), true, true};
  job.compression = chart::Compression::None;  // the same layout; a chart kept nowhere is never compressed
  job.preview.reset();
  job.view.reset();
  job.report.reset();
  return chart::PlanChart(job);
}

}  // namespace app
