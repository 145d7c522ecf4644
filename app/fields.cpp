/*
 * Parses the entry texts with the chart parsers and keeps the last DPI that parsed in CurrentDpi.
 */
#include "fields.h"

#include "parameters/chart_parameters.h"
#include "parameters/number_text.h"

namespace app {

std::int32_t CurrentDpi = 0;

std::string StripCountForHeight(std::string_view height_text) { return chart::StripCountFromHeight(height_text); }

chart::LpiRange RangeForFields(std::string_view dpi_text, std::string_view lpi_text,
                               std::string_view strips_text, std::string_view step_text) {
  // DPI is stored before the other texts are parsed. A later failure therefore still leaves the
  // new DPI in place.
  CurrentDpi = chart::ParseInteger(dpi_text);
  const std::int64_t centre_lpi = chart::CentreLpiFromText(lpi_text);
  const std::int32_t strip_count = chart::ParseInteger(strips_text);
  const std::int64_t lpi_step = chart::ToFixedPoint(chart::ParseDecimal(step_text));
  return chart::TestableRange(centre_lpi, lpi_step, strip_count);
}

}  // namespace app
