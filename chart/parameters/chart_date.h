// The moment a chart is made, as every file and the caption tell it: SOURCE_DATE_EPOCH's where it
// is set, so that a chart made again comes out byte for byte the same, otherwise now.
#pragma once

#include <ctime>
#include <string>

namespace chart {

struct ChartDate {
  std::tm time{};      // broken down: in UTC when fixed, else in local time
  bool fixed = false;  // from SOURCE_DATE_EPOCH
};

// SOURCE_DATE_EPOCH (seconds since 1970-01-01 00:00 UTC) in UTC, where it is set and not empty;
// otherwise the present moment in local time. Raises ChartError (Kind::SourceDate) for a value
// that is not a whole number of seconds within the years 0 to 9999, which four digits show.
ChartDate DateOfChart();

// The date as TIFF's DateTime gives it: "YYYY:MM:DD HH:MM:SS".
std::string TiffDateTime(const ChartDate& date);

}  // namespace chart
