// The chart described for programs: the entries, every derived quantity, and each strip with the
// LPI its pixels really carry.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "drawing/renderer.h"
#include "measurement/strip_measure.h"
#include "parameters/chart_parameters.h"

namespace chart {

struct ReportFacts {
  const ChartFieldTexts& texts;  // as given, strip count included
  const ChartParameters& parameters;
  const ChartGeometry& geometry;
  const ChartMeasure& measure;
  std::string orientation;       // "vertical" or "horizontal"
  std::int64_t file_width = 0, file_height = 0;
};

// The report as a tree, its members in alphabetical order: "chart", "entries",
// "largest_difference", "parameters", "strips". Members may be added before it is written.
nlohmann::json ChartReportTree(const ReportFacts& facts);

// The tree as indented text, UTF-8, ending in a new line: four spaces a level, a whole number of
// at most 2^53 written as an integer, other numbers in the shorter of decimal and exponent form
// (the decimal one on a tie), exponents with a sign and at least two digits, anything not finite
// as null, characters below U+0020 escaped, invalid UTF-8 bytes each as U+FFFD.
std::string ReportText(const nlohmann::json& tree);

// ReportText of ChartReportTree.
std::string ChartReport(const ReportFacts& facts);

}  // namespace chart
