#include "job/chart_report.h"

#include "job/chart_warnings.h"

#include <optional>
#include <utility>

namespace chart {
namespace {

using Json = nlohmann::json;

// LPI kept x 10000, as a number.
double Lpi(std::int64_t fixed) { return static_cast<double>(fixed) / 10000.0; }

template <typename T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json Entries(const ChartFieldTexts& t) {
  return {{"width", t.width}, {"height", t.height}, {"dpi", t.dpi},
          {"lpi", t.lpi},     {"strips", t.strips}, {"step", t.step}};
}

Json Parameters(const ChartParameters& p, std::int64_t strip_height) {
  return {{"strip_height_um", strip_height}, {"paper_width_um", p.PaperWidth}, {"paper_height_um", p.PaperHeight}, {"dpi", p.Dpi},
          {"centre_lpi", Lpi(p.CentreLpi)},  {"strip_count", p.StripCount},     {"lpi_step", Lpi(p.LpiStep)}};
}

Json Geometry(const ReportFacts& f) {
  const ChartGeometry& g = f.layout.geometry;
  const LpiRange range = TestableRange(f.parameters.CentreLpi, f.parameters.LpiStep, f.parameters.StripCount);
  return {{"centre_index", g.CentreIndex},   {"first_lpi", Lpi(range.first)},   {"last_lpi", Lpi(range.last)},
          {"label_size_pt", g.LabelSize},    {"run_length", g.RunLength},       {"cycle_length", g.CycleLength},
          {"strip_pitch", g.StripPitch},     {"page_width", g.PageWidth},       {"page_height", g.PageHeight},
          {"left_margin", g.LeftMargin},     {"strip_width", g.StripWidth},     {"label_offset", g.LabelOffset},
          {"rule_width", g.RuleWidth},       {"band_span", g.BandSpan},         {"orientation", OrientationName(f.orientation)},
          {"file_width", f.file_width},      {"file_height", f.file_height}};
}

// A resolution per axis is told where there is one: lengths across the lenses are at one, those
// along them at the other, and the file's resolution says which is which.
void AddResolution(Json& chart, const ReportFacts& f) {
  const Resolution& r = f.layout.resolution;
  if (r.across == r.along) return;
  chart["across_dpi"] = r.across;
  chart["along_dpi"] = r.along;
  chart["file_x_dpi"] = FileXDpi(r, f.orientation);
  chart["file_y_dpi"] = FileYDpi(r, f.orientation);
}

Json Strip(const StripMeasure& s, const ReportFacts& f) {
  Json strip{{"index", s.index},
             {"label", s.label},
             {"lpi", Lpi(s.lpi)},
             {"first_row", s.rows ? Json(s.rows->first) : Json(nullptr)},
             {"last_row", s.rows ? Json(s.rows->last) : Json(nullptr)},
             {"top_mm", s.top_mm},
             {"runs_measured", s.runs},
             {"measured_lpi", OrNull(s.measured_lpi)},
             {"difference", s.measured_lpi ? Json(*s.measured_lpi - Lpi(s.lpi)) : Json(nullptr)}};
  // The lens period interlacing software asks for: pixels per lens at the output resolution.
  const std::int32_t dpi = f.parameters.Dpi;
  strip["lens_period_px"] = s.lpi > 0 ? Json(LensPeriod(dpi, Lpi(s.lpi))) : Json(nullptr);
  strip["measured_lens_period_px"] =
      s.measured_lpi && *s.measured_lpi > 0 ? Json(LensPeriod(dpi, *s.measured_lpi)) : Json(nullptr);
  // Rows are those of the page as drawn; a file turned a quarter turn clockwise holds them as
  // columns, the last page row first.
  if (f.orientation == Orientation::Horizontal && s.rows) {
    strip["file_first_column"] = f.layout.geometry.PageHeight - 1 - s.rows->last;
    strip["file_last_column"] = f.layout.geometry.PageHeight - 1 - s.rows->first;
  }
  return strip;
}


// Every element of the page with its rectangle (x1, y1 inclusive; x2, y2 exclusive), in the order
// painted: what drawing and measuring both went by.
Json Layout(const ChartLayout& layout) {
  Json elements = Json::array();
  for (const LayoutElement& e : LayoutElements(layout)) {
    Json element{{"kind", ElementKindName(e.kind)},
                 {"x1", e.rect.x1}, {"y1", e.rect.y1}, {"x2", e.rect.x2}, {"y2", e.rect.y2}};
    if (e.index) element["index"] = *e.index;
    if (!e.text.empty()) element["text"] = e.text;
    elements.push_back(std::move(element));
  }
  return elements;
}

}  // namespace

Json ChartReportTree(const ReportFacts& f) {
  Json strips = Json::array();
  for (const StripMeasure& s : f.measure.strips) strips.push_back(Strip(s, f));
  Json chart = Geometry(f);
  AddResolution(chart, f);
  return {{"entries", Entries(f.texts)},
          {"parameters", Parameters(f.parameters, f.layout.strip_height)},
          {"warnings", f.warnings},
          {"chart", std::move(chart)},
          {"strips", std::move(strips)},
          {"layout", Layout(f.layout)},
          {"largest_difference", OrNull(f.measure.largest_difference)}};
}

std::string ReportText(const Json& tree) {
  // Entry texts are the user's bytes: one that is not UTF-8 is written with U+FFFD, not refused.
  return tree.dump(4, ' ', false, Json::error_handler_t::replace) + '\n';
}

std::string ChartReport(const ReportFacts& facts) { return ReportText(ChartReportTree(facts)); }

}  // namespace chart
