/*
 * Checks and warnings for a chart's strips. CheckStripLpis refuses a chart in which any strip's
 * LPI would be 0 or below. ChartWarnings and ViewLpiWarning report problems that do not stop the
 * job: strips lost to the caption or below the paper, overlapping labels, lens periods too short
 * to print, strips measuring away from their labels, and a lens-view LPI outside the printed
 * range. LPIs and steps are integers in ten-thousandths of an LPI, so 60 LPI is 600000 and the
 * code divides by 10000.0 to get LPI.
 */
#include "job/chart_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "parameters/number_text.h"

namespace chart {
namespace {

// A number for a message: at most four decimals, no trailing zeros, the locale's separator as
// the labels beside it have.
std::string UpToFourDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string s = text;
  // snprintf writes the C locale's point; the first character that is not a digit or minus is that
  // point, wherever it sits. For example 2.5 prints as "2.5000", trims to "2.5" and then takes the
  // locale's separator.
  const std::size_t point = s.find_first_not_of("-0123456789");
  if (point == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  // Nothing is left after the point once its zeros are trimmed, so the point goes too: 3.0 prints
  // as "3.0000" and ends as "3".
  if (s.size() == point + 1) s.pop_back();
  else s[point] = DecimalSeparator();
  return s;
}

// "1 strip", "3 strips".
std::string StripCountText(std::int64_t n) { return std::to_string(n) + (n == 1 ? " strip" : " strips"); }

}  // namespace

void CheckStripLpis(const ChartParameters& p) {
  // With no strips there is no LPI to check; ChartWarnings reports that case instead.
  if (p.StripCount <= 0) return;
  // Strip LPIs run evenly from the top strip to the bottom one, so one of the two is the lowest.
  const std::int32_t last = p.StripCount - 1;
  const std::int32_t lowest = StripLpi(p, 0) <= StripLpi(p, last) ? 0 : last;
  const std::int64_t lpi = StripLpi(p, lowest);
  if (lpi > 0) return;
  // The strip is numbered from 1 in the message: lowest 0 reads "Strip 1 of N".
  throw ChartError("Strip " + std::to_string(lowest + 1) + " of " + std::to_string(p.StripCount) +
                       " would have an LPI of " + LpiText(lpi) + ": every strip's LPI must be above 0",
                   ChartError::Kind::StripLpi);
}

// Pixels per lens: at 600 DPI and 60 LPI a lens spans 10 pixels.
double LensPeriod(std::int32_t dpi, double lpi) { return static_cast<double>(dpi) / lpi; }

std::vector<std::string> ChartWarnings(const ChartLayout& layout, const ChartMeasure& measure) {
  std::vector<std::string> warnings;
  const ChartParameters& p = layout.parameters;
  const std::int32_t on_page = StripsOnPage(layout);
  if (p.StripCount <= 0)
    warnings.push_back("No strips were asked for (a strip count of " + std::to_string(p.StripCount) +
                       "): the chart has no grating to read");
  else if (on_page == 0)
    warnings.push_back("No strip has a grating row: at " + std::to_string(layout.resolution.along) +
                       " DPI a strip is " + std::to_string(layout.geometry.StripPitch) +
                       (layout.geometry.StripPitch == 1 ? " pixel" : " pixels") +
                       " high, taken by the two white rows under each; the range printed cannot be read");
  const std::int32_t for_caption = layout.strips_given_to_caption;
  // Strips neither on the paper nor given up to the caption fall below the paper's edge.
  const std::int32_t below = p.StripCount - on_page - for_caption;
  const LpiRange range = RangeOnPage(layout);
  const std::string printed = LpiText(range.first) + " - " + LpiText(range.last);
  if (on_page > 0 && for_caption > 0)
    warnings.push_back("The caption takes the place of the last " +
                       (for_caption == 1
                            ? "strip on the paper (" + LpiText(StripLpi(p, on_page))
                            : StripCountText(for_caption) + " on the paper (" + LpiText(StripLpi(p, on_page)) + " - " +
                                  LpiText(StripLpi(p, on_page + for_caption - 1))) +
                       " LPI): the range printed is that of the strips above it, " + printed);
  if (on_page > 0 && below > 0)
    warnings.push_back(StripCountText(below) + " of the " + std::to_string(p.StripCount) +
                       " asked fall below the paper (from " + LpiText(StripLpi(p, on_page + for_caption)) +
                       " LPI on): the range printed is that of the strips on it, " + printed);

  // Neighbours are both labelled only where every strip is: their labels must not run together.
  for (std::size_t i = 0; i + 1 < layout.strips.size(); ++i) {
    const std::optional<Rect>& a = layout.strips[i].label_cell;
    const std::optional<Rect>& b = layout.strips[i + 1].label_cell;
    // One warning is enough however many pairs overlap, hence the break.
    if (a && b && a->y2 > b->y1) {
      warnings.push_back("Strips of " + LpiText(layout.strip_height) +
                         " cm are lower than their labels: the labels of neighbouring strips overlap and may not read");
      break;
    }
  }

  std::int64_t short_periods = 0, largest_lpi = 0;
  for (std::int32_t i = 0; i < on_page; ++i) {
    const std::int64_t lpi = StripLpi(p, i);
    // The largest LPI among the short strips has the shortest period, and that one is quoted in
    // the message.
    if (lpi > 0 && LensPeriod(p.Dpi, lpi / 10000.0) < kShortestLensPeriod) {
      ++short_periods;
      largest_lpi = std::max(largest_lpi, lpi);
    }
  }
  if (short_periods > 0)
    warnings.push_back(StripCountText(short_periods) + " at " + std::to_string(p.Dpi) + " DPI " +
                       (short_periods == 1 ? "has a lens period" : "have lens periods") + " under " +
                       UpToFourDecimals(kShortestLensPeriod) + " pixels (" +
                       UpToFourDecimals(LensPeriod(p.Dpi, largest_lpi / 10000.0)) +
                       " at " + LpiText(largest_lpi) + " LPI): too few pixels per lens to print the LPI labelled");

  if (p.LpiStep != 0) {
    // Steps are in ten-thousandths, so dividing by 40000 gives a quarter step in LPI: a step of
    // 1000 (0.1 LPI) gives 0.025.
    const double quarter = std::abs(static_cast<double>(p.LpiStep)) / 40000.0;
    std::int64_t off = 0;
    const StripMeasure* worst = nullptr;
    for (const StripMeasure& s : measure.strips) {
      // Strips that could not be measured are skipped and are not counted as off.
      if (!s.measured_lpi) continue;
      const double difference = std::abs(*s.measured_lpi - s.lpi / 10000.0);
      if (difference <= quarter) continue;
      ++off;
      // Only the strip farthest from its label is named; off counts them all.
      if (!worst || difference > std::abs(*worst->measured_lpi - worst->lpi / 10000.0)) worst = &s;
    }
    if (worst)
      warnings.push_back(StripCountText(off) + (off == 1 ? " measures" : " measure") + " more than a quarter step (" +
                         UpToFourDecimals(quarter) +
                         " LPI) from " + (off == 1 ? "its label" : "their labels") + ": the strip labelled " +
                         worst->label + " carries " + UpToFourDecimals(*worst->measured_lpi) + " LPI");
  }
  return warnings;
}

std::optional<std::string> ViewLpiWarning(const ChartLayout& layout, Extended view_lpi) {
  if (StripsOnPage(layout) <= 0) return std::nullopt;
  const LpiRange range = RangeOnPage(layout);
  const std::int64_t low = std::min(range.first, range.last), high = std::max(range.first, range.last);
  // The range is widened by half a step on each side. With 50–60 LPI and a step of 0.1, a view of
  // 60.04 LPI passes, while 60.06 LPI warns and names 60 as the nearest strip.
  const Extended half = static_cast<Extended>(std::abs(layout.parameters.LpiStep)) / 2;
  const Extended lpi = view_lpi * 10000;
  if (lpi >= low - half && lpi <= high + half) return std::nullopt;
  return "The lens view's " + DecimalText(view_lpi) + " LPI lies outside the chart's range, " + LpiText(range.first) +
         " - " + LpiText(range.last) + ": the lens view shows no matching strip, and the strip it marks, " +
         LpiText(lpi < low ? low : high) + " LPI, is only the nearest";
}

}  // namespace chart
