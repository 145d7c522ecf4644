/*
 * Turns a chart's facts into an indented UTF-8 JSON report. ChartReport builds one object from
 * five parts: the entry texts as typed, the parsed parameters, the derived geometry, one object
 * per strip made by Strip, and the largest difference. LPI values are held as integers scaled by
 * 10000 and become decimals through Lpi. Where a measured value or a row span is absent, the field
 * is written as JSON null instead of being left out.
 */
#include "chart_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The length is passed explicitly, so the whole string is converted, including any embedded zero
// bytes.
QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// LPI kept x 10000, as a number.
double Lpi(std::int64_t fixed) { return static_cast<double>(fixed) / 10000.0; }

// The texts go in unparsed, exactly as they were entered.
QJsonObject Entries(const chart::ChartFieldTexts& t) {
  return {{"width", Text(t.width)}, {"height", Text(t.height)}, {"dpi", Text(t.dpi)},
          {"lpi", Text(t.lpi)},     {"strips", Text(t.strips)}, {"step", Text(t.step)}};
}

QJsonObject Parameters(const chart::ChartParameters& p) {
  // The qint64 casts pick QJsonValue's 64-bit integer constructor for each fixed-width value.
  return {{"paper_width_um", static_cast<qint64>(p.PaperWidth)},
          {"paper_height_um", static_cast<qint64>(p.PaperHeight)},
          {"dpi", p.Dpi},
          {"centre_lpi", Lpi(p.CentreLpi)},
          {"strip_count", p.StripCount},
          {"lpi_step", Lpi(p.LpiStep)}};
}

QJsonObject Geometry(const ReportFacts& f) {
  const chart::ChartGeometry& g = f.geometry;
  // The first and last LPI are recomputed from the parameters rather than read from the geometry.
  // For example, a fixed value of 1234567 is written as 123.4567.
  const chart::LpiRange range =
      chart::TestableRange(f.parameters.CentreLpi, f.parameters.LpiStep, f.parameters.StripCount);
  return {{"centre_index", g.CentreIndex},
          {"first_lpi", Lpi(range.first)},
          {"last_lpi", Lpi(range.last)},
          {"label_size_pt", static_cast<qint64>(g.LabelSize)},
          {"run_length", static_cast<qint64>(g.RunLength)},
          {"cycle_length", g.CycleLength},
          {"strip_pitch", static_cast<qint64>(g.StripPitch)},
          {"page_width", static_cast<qint64>(g.PageWidth)},
          {"page_height", static_cast<qint64>(g.PageHeight)},
          {"left_margin", static_cast<qint64>(g.LeftMargin)},
          {"strip_width", static_cast<qint64>(g.StripWidth)},
          {"label_offset", static_cast<qint64>(g.LabelOffset)},
          {"rule_width", static_cast<qint64>(g.RuleWidth)},
          {"band_span", static_cast<qint64>(g.BandSpan)},
          {"orientation", Text(f.orientation)},
          {"file_width", static_cast<qint64>(f.file_width)},
          {"file_height", static_cast<qint64>(f.file_height)}};
}

QJsonObject Strip(const chart::StripMeasure& s, const ReportFacts& f) {
  QJsonObject strip{{"index", s.index},
                    {"label", Text(s.label)},
                    {"lpi", Lpi(s.lpi)},
                    {"first_row", s.rows ? QJsonValue(static_cast<qint64>(s.rows->first)) : QJsonValue()},
                    {"last_row", s.rows ? QJsonValue(static_cast<qint64>(s.rows->last)) : QJsonValue()},
                    {"top_mm", s.top_mm},
                    {"runs_measured", static_cast<qint64>(s.runs)},
                    {"measured_lpi", s.measured_lpi ? QJsonValue(*s.measured_lpi) : QJsonValue()}};
  // This is the measured LPI minus the drawn LPI, so it is positive when the pixels carry more
  // lines. For example, 60.05 measured against a fixed 600000 (60.0) gives about 0.05.
  strip["difference"] = s.measured_lpi ? QJsonValue(*s.measured_lpi - Lpi(s.lpi)) : QJsonValue();
  // Rows are those of the page as drawn; a file turned a quarter turn clockwise holds them as
  // columns, the last page row first.
  if (f.orientation == "horizontal" && s.rows) {
    // The last page row maps to the first file column, so first never exceeds last. For example,
    // with PageHeight 1000 and rows 10 to 20, the file columns are 979 to 989.
    strip["file_first_column"] = static_cast<qint64>(f.geometry.PageHeight - 1 - s.rows->last);
    strip["file_last_column"] = static_cast<qint64>(f.geometry.PageHeight - 1 - s.rows->first);
  }
  return strip;
}

}  // namespace

QByteArray ChartReport(const ReportFacts& f) {
  QJsonArray strips;
  // The strips keep the order they have in the measure.
  for (const chart::StripMeasure& s : f.measure.strips) strips.append(Strip(s, f));
  const QJsonObject report{
      {"entries", Entries(f.texts)},
      {"parameters", Parameters(f.parameters)},
      {"chart", Geometry(f)},
      {"strips", strips},
      {"largest_difference",
       f.measure.largest_difference ? QJsonValue(*f.measure.largest_difference) : QJsonValue()}};
  return QJsonDocument(report).toJson(QJsonDocument::Indented);
}
