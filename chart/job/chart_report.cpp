#include "job/chart_report.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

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

Json Parameters(const ChartParameters& p) {
  return {{"paper_width_um", p.PaperWidth}, {"paper_height_um", p.PaperHeight}, {"dpi", p.Dpi},
          {"centre_lpi", Lpi(p.CentreLpi)},  {"strip_count", p.StripCount},     {"lpi_step", Lpi(p.LpiStep)}};
}

Json Geometry(const ReportFacts& f) {
  const ChartGeometry& g = f.geometry;
  const LpiRange range = TestableRange(f.parameters.CentreLpi, f.parameters.LpiStep, f.parameters.StripCount);
  return {{"centre_index", g.CentreIndex},   {"first_lpi", Lpi(range.first)},   {"last_lpi", Lpi(range.last)},
          {"label_size_pt", g.LabelSize},    {"run_length", g.RunLength},       {"cycle_length", g.CycleLength},
          {"strip_pitch", g.StripPitch},     {"page_width", g.PageWidth},       {"page_height", g.PageHeight},
          {"left_margin", g.LeftMargin},     {"strip_width", g.StripWidth},     {"label_offset", g.LabelOffset},
          {"rule_width", g.RuleWidth},       {"band_span", g.BandSpan},         {"orientation", f.orientation},
          {"file_width", f.file_width},      {"file_height", f.file_height}};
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
  // Rows are those of the page as drawn; a file turned a quarter turn clockwise holds them as
  // columns, the last page row first.
  if (f.orientation == "horizontal" && s.rows) {
    strip["file_first_column"] = f.geometry.PageHeight - 1 - s.rows->last;
    strip["file_last_column"] = f.geometry.PageHeight - 1 - s.rows->first;
  }
  return strip;
}

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------

constexpr double kLargestWholeInteger = 9007199254740992.0;  // 2^53: every whole double below is exact

void AppendDouble(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  if (d == std::trunc(d) && std::fabs(d) <= kLargestWholeInteger) {
    out += std::to_string(static_cast<std::int64_t>(d));
    return;
  }
  // The shortest digits that read back as d, and the exponent of the first.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(d), std::chars_format::scientific);
  const std::string scientific(buffer, result.ptr);
  const std::size_t e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  const int count = static_cast<int>(digits.size());

  std::string exponent_form = digits.substr(0, 1);
  if (count > 1) exponent_form.append(".").append(digits, 1);
  const int magnitude = std::abs(exponent);
  exponent_form += exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) exponent_form += '0';
  exponent_form += std::to_string(magnitude);

  std::string decimal_form;
  const int point = exponent + 1;  // digits before the point
  if (point <= 0) {
    decimal_form.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else if (point >= count) {
    decimal_form.append(digits).append(static_cast<std::size_t>(point - count), '0');
  } else {
    decimal_form.append(digits, 0, static_cast<std::size_t>(point)).append(".").append(
        digits, static_cast<std::size_t>(point));
  }

  if (d < 0) out += '-';
  out += decimal_form.size() <= exponent_form.size() ? decimal_form : exponent_form;
}

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (b < 0x80) return 1;
  if (b >= 0xc2 && b <= 0xdf) length = 2, code = b & 0x1f;
  else if (b >= 0xe0 && b <= 0xef) length = 3, code = b & 0x0f;
  else if (b >= 0xf0 && b <= 0xf4) length = 4, code = b & 0x07;
  else return 0;
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3f);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

void AppendString(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else if (const std::size_t length = Utf8Length(text, i)) {
          out.append(text, i, length);
          i += length;
          continue;
        } else {
          out += "\xef\xbf\xbd";  // U+FFFD
        }
    }
    ++i;
  }
  out += '"';
}

void AppendValue(std::string& out, const Json& value, int level) {
  const std::string inner(static_cast<std::size_t>(4 * (level + 1)), ' ');
  const std::string outer(static_cast<std::size_t>(4 * level), ' ');
  switch (value.type()) {
    case Json::value_t::object: {
      out += "{\n";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        AppendString(out, key);
        out += ": ";
        AppendValue(out, member, level + 1);
      }
      out += (first ? "" : "\n") + outer + "}";
      break;
    }
    case Json::value_t::array: {
      out += "[\n";
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        AppendValue(out, element, level + 1);
      }
      out += (first ? "" : "\n") + outer + "]";
      break;
    }
    case Json::value_t::string: AppendString(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: AppendDouble(out, value.get<double>()); break;
    default: out += "null"; break;
  }
}

}  // namespace

Json ChartReportTree(const ReportFacts& f) {
  Json strips = Json::array();
  for (const StripMeasure& s : f.measure.strips) strips.push_back(Strip(s, f));
  return {{"entries", Entries(f.texts)},
          {"parameters", Parameters(f.parameters)},
          {"chart", Geometry(f)},
          {"strips", std::move(strips)},
          {"largest_difference", OrNull(f.measure.largest_difference)}};
}

std::string ReportText(const Json& tree) {
  std::string out;
  AppendValue(out, tree, 0);
  out += '\n';
  return out;
}

std::string ChartReport(const ReportFacts& facts) { return ReportText(ChartReportTree(facts)); }

}  // namespace chart
