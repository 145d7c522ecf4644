#include "reading/photo_reading.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "parameters/number_text.h"
#include "reading/band_field.h"
#include "reading/chart_finder.h"
#include "reading/chart_placement.h"
#include "reading/drawn_grating.h"
#include "reading/reading_errors.h"
#include "reading/strip_bands.h"
#include "reading/v_fit.h"

namespace chart {
namespace {

constexpr double kDegrees = 57.29577951308232;
// How far the bands' growth may be from one band per inch per LPI: the lenses' magnification
// (under 1 %) and a chart's outline found a few per cent off.
constexpr double kSlopeTolerance = 0.1;
// Where even the strips farthest from the tip show fewer bands than this, their frequencies
// alone read the tip poorly and the field of their phases reads it; with more, the V does, and
// holds the slope's drift down the chart that the field leaves out.
constexpr double kFewBands = 5;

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

struct Tip {
  double lpi = 0, uncertainty = 0, slope = 0;
  std::vector<double> weights;  // each strip's share
};

// The V's tip, or where even the strips farthest from it show few bands, the field of all
// strips' phases, which counts the strips near the tip too: taken where it agrees with the V (a
// field far off it has slipped a band somewhere) and reads finer. Both hold the same floor.
Tip TipOf(const VFit& fit, const std::vector<StripSamples>& samples, const std::vector<StripBands>& bands,
          const std::vector<VPoint>& points, const ChartLayout& layout) {
  Tip tip{fit.lpi, fit.uncertainty, fit.slope, fit.weights};
  std::vector<FieldStrip> strips;
  double most_bands = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Strips the V set aside stay aside; those too near the tip for a frequency of their own join.
    strips.push_back({points[i].lpi, &samples[i], bands[i].noise, fit.weights[i] > 0 || !(bands[i].weight > 0)});
    most_bands = std::max(most_bands, std::abs(points[i].lpi - fit.lpi) * samples[i].length);
  }
  if (most_bands >= kFewBands) return tip;
  const BandField field = FitBandField(strips, fit);
  const double floor = kSystematicShare * fit.lpi;
  const double v_spread = std::sqrt(std::max(0.0, fit.uncertainty * fit.uncertainty - floor * floor));
  if (!(field.counted > 0 && std::abs(field.lpi - fit.lpi) <= 2 * fit.uncertainty && field.uncertainty < v_spread))
    return tip;
  // The bands grow by one per inch per LPI as the page's outline places the chart's inches: k
  // off 1 says the outline was found that share of its width off, and the strips' sample lines
  // as far off their strips. A strip read partly as its neighbour reads the tip that share of a
  // step off, alike for all: no scatter shows it.
  const double width = static_cast<double>(layout.geometry.StripWidth) / layout.resolution.across;
  const double pitch = static_cast<double>(layout.geometry.StripPitch) / layout.resolution.along;
  const double step = std::abs(static_cast<double>(layout.parameters.LpiStep)) / 1e4;
  const double registration = std::abs(field.slope - 1) * width / pitch * step;
  tip = {field.lpi, std::hypot(std::hypot(field.uncertainty, registration), kSystematicShare * field.lpi), field.slope,
         field.weights};
  return tip;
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

  const DrawnGratings drawn(layout);
  std::vector<StripSamples> samples;
  std::vector<StripBands> bands;
  std::vector<VPoint> points;
  for (const StripLayout* s : strips) {
    samples.push_back(SampleStrip(photo, layout, *s, placement.to_photo));
    samples.back().steps = drawn.PhaseSteps(*s, samples.back().middle.size());
    bands.push_back(MeasureBands(samples.back(), top_frequency));
    points.push_back({s->lpi / 1e4, bands.back().frequency, bands.back().weight});
  }
  const VFit fit = FitV(points);
  if (fit.counted == 0)
    throw ReadingError("Too few strips show bands to read: the photo is too blurred or too dark",
                       ReadingError::Kind::TooBlurred);
  const auto not_lenses = [] {
    return ReadingError("The strips' bands are not those of a lens sheet on the chart: the photo is too blurred, or "
                        "the sheet does not lie on the chart",
                        ReadingError::Kind::TooBlurred);
  };
  // Bands that lenses make grow by one per inch for each LPI a strip is off, a little more as the
  // lenses magnify: others (the camera's own moire with a bare chart, noise) read no LPI.
  if (std::abs(fit.slope - 1) > kSlopeTolerance) throw not_lenses();
  const Tip tip = TipOf(fit, samples, bands, points, layout);
  if (tip.uncertainty > std::max(step, 0.01)) throw not_lenses();
  reading.lpi = tip.lpi;
  reading.uncertainty = tip.uncertainty;
  reading.slope = tip.slope;
  for (std::size_t i = 0; i < strips.size(); ++i)
    reading.strips.push_back({strips[i]->index, points[i].lpi, points[i].frequency, tip.weights[i],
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
