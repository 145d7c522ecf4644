// The chart described for programs: the entries, every derived quantity, and each strip with the
// LPI its pixels really carry.
#pragma once

#include <QByteArray>

#include <string>

#include "drawing/renderer.h"
#include "measurement/strip_measure.h"
#include "parameters/chart_parameters.h"

struct ReportFacts {
  const chart::ChartFieldTexts& texts;  // as given, strip count included
  const chart::ChartParameters& parameters;
  const chart::ChartGeometry& geometry;
  const chart::ChartMeasure& measure;
  std::string orientation;               // "vertical" or "horizontal"
  std::int64_t file_width = 0, file_height = 0;
};

// Indented JSON, UTF-8.
QByteArray ChartReport(const ReportFacts& facts);
