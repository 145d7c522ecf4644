#include "job/chart_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "parameters/errors.h"
#include "parameters/number_text.h"

namespace chart {
namespace {

// A number for a message: at most four decimals, no trailing zeros, the locale's separator as
// the labels beside it have.
std::string Short(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string s = text;
  const std::size_t point = s.find_first_not_of("-0123456789");
  if (point == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.size() == point + 1) s.pop_back();
  else s[point] = DecimalSeparator();
  return s;
}

std::string Strips(std::int64_t n) { return std::to_string(n) + (n == 1 ? " strip" : " strips"); }

}  // namespace

void CheckStripLpis(const ChartParameters& p) {
  if (p.StripCount <= 0) return;
  // Strip LPIs run evenly from the top strip to the bottom one, so one of the two is the lowest.
  const std::int32_t last = p.StripCount - 1;
  const std::int32_t lowest = StripLpi(p, 0) <= StripLpi(p, last) ? 0 : last;
  const std::int64_t lpi = StripLpi(p, lowest);
  if (lpi > 0) return;
  throw ChartError("Strip " + std::to_string(lowest + 1) + " of " + std::to_string(p.StripCount) +
                       " would have an LPI of " + LpiText(lpi) + ": every strip's LPI must be above 0",
                   ChartError::Kind::StripLpi);
}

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
                       (layout.geometry.StripPitch == 1 ? " pixel" : " pixels") + " high, taken by the two white rows under each; the range printed cannot be read");
  if (on_page > 0 && on_page < p.StripCount) {
    const LpiRange range = RangeOnPage(layout);
    warnings.push_back(Strips(p.StripCount - on_page) + " of the " + std::to_string(p.StripCount) +
                       " asked fall below the paper (from " + LpiText(StripLpi(p, on_page)) +
                       " LPI on): the range printed is that of the strips on it, " +
                       LpiText(range.first) + " - " + LpiText(range.last));
  }

  std::int64_t short_periods = 0, largest_lpi = 0;
  for (std::int32_t i = 0; i < on_page; ++i) {
    const std::int64_t lpi = StripLpi(p, i);
    if (lpi > 0 && LensPeriod(p.Dpi, lpi / 10000.0) < kShortestLensPeriod) {
      ++short_periods;
      largest_lpi = std::max(largest_lpi, lpi);
    }
  }
  if (short_periods > 0)
    warnings.push_back(Strips(short_periods) + " at " + std::to_string(p.Dpi) + " DPI " +
                       (short_periods == 1 ? "has a lens period" : "have lens periods") + " under " +
                       Short(kShortestLensPeriod) + " pixels (" + Short(LensPeriod(p.Dpi, largest_lpi / 10000.0)) +
                       " at " + LpiText(largest_lpi) + " LPI): too few pixels per lens to print the LPI labelled");

  if (p.LpiStep != 0) {
    const double quarter = std::abs(static_cast<double>(p.LpiStep)) / 40000.0;
    std::int64_t off = 0;
    const StripMeasure* worst = nullptr;
    for (const StripMeasure& s : measure.strips) {
      if (!s.measured_lpi) continue;
      const double difference = std::abs(*s.measured_lpi - s.lpi / 10000.0);
      if (difference <= quarter) continue;
      ++off;
      if (!worst || difference > std::abs(*worst->measured_lpi - worst->lpi / 10000.0)) worst = &s;
    }
    if (worst)
      warnings.push_back(Strips(off) + (off == 1 ? " measures" : " measure") + " more than a quarter step (" + Short(quarter) +
                         " LPI) from " + (off == 1 ? "its label" : "their labels") + ": the strip labelled " +
                         worst->label + " carries " + Short(*worst->measured_lpi) + " LPI");
  }
  return warnings;
}

std::optional<std::string> PlaceCaption(ChartLayout& layout, const std::string& caption) {
  if (AddCaption(layout, caption)) return std::nullopt;
  static constexpr std::string_view kBetween = " · ";
  std::vector<std::size_t> ends;  // where each part but the last ends
  for (std::size_t at = caption.find(kBetween); at != std::string::npos; at = caption.find(kBetween, at + 1))
    ends.push_back(at);
  constexpr std::size_t kKept = 4;
  for (std::size_t parts = ends.size(); parts >= kKept; --parts) {
    const std::string shortened = caption.substr(0, ends[parts - 1]);
    if (AddCaption(layout, shortened))
      return "The caption was shortened to fit beside the chart's text lines: \"" + shortened + "\"";
  }
  return kCaptionLeftOut;
}

}  // namespace chart
