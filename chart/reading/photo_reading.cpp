#include "reading/photo_reading.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "parameters/number_text.h"
#include "reading/chart_finder.h"
#include "reading/chart_placement.h"
#include "reading/reading_errors.h"
#include "reading/strip_bands.h"
#include "reading/v_fit.h"

namespace chart {
namespace {

constexpr double kDegrees = 57.29577951308232;
// How far the bands' growth may be from one band per inch per LPI: the lenses' magnification
// (under 1 %) and a chart's outline found a few per cent off.
constexpr double kSlopeTolerance = 0.1;

std::array<PlanePoint, 4> OutlineOf(const GreyPhoto& photo, const std::optional<std::array<PlanePoint, 4>>& corners) {
  if (!corners) return FindPageOutline(photo);
  for (const PlanePoint& p : *corners)
    if (!(p.x >= 0 && p.y >= 0 && p.x <= photo.width && p.y <= photo.height))
      throw ReadingError("A corner given lies outside the photo", ReadingError::Kind::BadCorners);
  return Clockwise(*corners);
}

// The turn of the lenses against the chart's lines, in degrees, from the bands' slant: lenses
// turned by a show L x sin(a) cycles per inch across each strip. The median over the strips
// that count.
double SlantOf(const std::vector<StripBands>& bands, const VFit& fit, double between) {
  std::vector<double> angles;
  if (!(fit.lpi > 0) || !(between > 0)) return 0;
  for (std::size_t i = 0; i < bands.size(); ++i)
    if (fit.weights[i] > 0) angles.push_back(std::asin(std::clamp(bands[i].slant / (fit.lpi * between), -1.0, 1.0)) * kDegrees);
  if (angles.empty()) return 0;
  std::nth_element(angles.begin(), angles.begin() + static_cast<std::ptrdiff_t>(angles.size() / 2), angles.end());
  return angles[angles.size() / 2];
}

// A rectangle of the layout in the photo: its corners (x1,y1), (x2,y1), (x2,y2), (x1,y2).
std::array<PlanePoint, 4> OutlineIn(const Homography& to_photo, const Rect& r) {
  const double x1 = static_cast<double>(r.x1), y1 = static_cast<double>(r.y1);
  const double x2 = static_cast<double>(r.x2), y2 = static_cast<double>(r.y2);
  return {to_photo.Apply({x1, y1}), to_photo.Apply({x2, y1}), to_photo.Apply({x2, y2}), to_photo.Apply({x1, y2})};
}

std::string Lpi(double lpi) { return DecimalText(std::round(lpi * 100) / 100); }

}  // namespace

PhotoReading ReadChartPhoto(const GreyPhoto& photo, const ChartLayout& layout,
                            const std::optional<std::array<PlanePoint, 4>>& corners) {
  const ChartPlacement placement = PlaceChart(photo, layout, OutlineOf(photo, corners));
  PhotoReading reading;
  reading.corners = placement.corners;

  // Strips on the page only; the highest frequency a strip can show is the chart's span of LPIs,
  // with room for the lenses' magnification.
  std::vector<const StripLayout*> strips;
  double lowest = INFINITY, highest = -INFINITY;
  for (const StripLayout& s : layout.strips) {
    if (!s.rows) continue;
    strips.push_back(&s);
    lowest = std::min(lowest, s.lpi / 1e4), highest = std::max(highest, s.lpi / 1e4);
  }
  const double step = std::abs(static_cast<double>(layout.parameters.LpiStep)) / 1e4;
  const double top_frequency = 1.2 * (highest - lowest) + 2 * step + 1;

  std::vector<StripBands> bands;
  std::vector<VPoint> points;
  for (const StripLayout* s : strips) {
    bands.push_back(MeasureBands(SampleStrip(photo, layout, *s, placement.to_photo), top_frequency));
    points.push_back({s->lpi / 1e4, bands.back().frequency, bands.back().weight});
  }
  const VFit fit = FitV(points);
  if (fit.counted == 0)
    throw ReadingError("Too few strips show bands to read: the photo is too blurred or too dark",
                       ReadingError::Kind::TooBlurred);
  // Bands that lenses make grow by one per inch for each LPI a strip is off, a little more as the
  // lenses magnify: others (the camera's own moire with a bare chart, noise) read no LPI.
  if (std::abs(fit.slope - 1) > kSlopeTolerance || fit.uncertainty > std::max(step, 0.01))
    throw ReadingError("The strips' bands are not those of a lens sheet on the chart: the photo is too blurred, or the "
                       "sheet does not lie on the chart",
                       ReadingError::Kind::TooBlurred);
  reading.lpi = fit.lpi;
  reading.uncertainty = fit.uncertainty;
  reading.slope = fit.slope;
  for (std::size_t i = 0; i < strips.size(); ++i)
    reading.strips.push_back({strips[i]->index, points[i].lpi, points[i].frequency, fit.weights[i],
                              OutlineIn(placement.to_photo, strips[i]->grating)});

  // Between the strip's upper and lower sample lines: 0.3 of the grating's height.
  const Rect& g = strips.front()->grating;
  const double between = 0.3 * static_cast<double>(g.y2 - g.y1) / layout.resolution.along;
  reading.slant = SlantOf(bands, fit, between);
  if (std::abs(reading.slant) > kLargestSlant)
    throw ReadingError("The bands slant: the sheet's lenses are turned " + DecimalText(std::round(std::abs(reading.slant) * 10) / 10) +
                           " degrees against the chart's lines",
                       ReadingError::Kind::SheetTurned);
  if (reading.lpi < lowest - step / 2 || reading.lpi > highest + step / 2)
    throw ReadingError("The reading, about " + Lpi(reading.lpi) + " LPI, lies outside the chart's strips (" + Lpi(lowest) +
                           " to " + Lpi(highest) + ")",
                       ReadingError::Kind::OutOfRange);
  return reading;
}

}  // namespace chart
