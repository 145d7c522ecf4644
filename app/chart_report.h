// The chart described for programs: the entries, every derived quantity, and each strip with the
// LPI its pixels really carry.
#pragma once

#include <QByteArray>

#include <string>

#include "chart_parameters.h"
#include "renderer.h"
#include "strip_measure.h"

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
