// The chart described for programs: the entries, every derived quantity, and each strip with the
// LPI its pixels really carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drawing/chart_layout.h"
#include "files/turned_rows.h"
#include "measurement/strip_measure.h"
#include "parameters/chart_parameters.h"

namespace chart {

struct ReportFacts {
  const ChartFieldTexts& texts;  // as given, strip count included
  const ChartParameters& parameters;
  const ChartLayout& layout;     // as drawn and measured
  const ChartMeasure& measure;
  Orientation orientation = Orientation::Vertical;
  std::int64_t file_width = 0, file_height = 0;
  std::vector<std::string> warnings;  // what the reading would mislead about, as the command says it
};

// The report as a tree, its members in alphabetical order: "chart", "entries",
// "largest_difference", "layout", "parameters", "strips", "warnings". Members may be added before
// it is written. A chart at a resolution per axis also has, in "chart", "across_dpi" and
// "along_dpi" (the page's widths are at the one, its heights at the other) and the file's
// "file_x_dpi" and "file_y_dpi"; a chart at one DPI has none of them.
nlohmann::json ChartReportTree(const ReportFacts& facts);

// The tree as indented text (four spaces a level, members sorted), UTF-8, ending in a new line.
std::string ReportText(const nlohmann::json& tree);

// ReportText of ChartReportTree.
std::string ChartReport(const ReportFacts& facts);

}  // namespace chart
