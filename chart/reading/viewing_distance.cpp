#include "reading/viewing_distance.h"

namespace chart {

double LpiAtDistance(double lpi, double from_cm, double to_cm, const SheetOptics& sheet) {
  const double t = sheet.thickness_mm / 10;  // centimetres, as the distances
  return lpi * (1 + t / (sheet.index * from_cm)) / (1 + t / (sheet.index * to_cm));
}

}  // namespace chart
