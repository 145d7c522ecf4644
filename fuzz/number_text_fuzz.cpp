// libFuzzer target: the number texts. Each of the entry texts (fuzz/entry_lines.h; the knob lines
// are not read) is parsed as a decimal and as an integer, and what parses is printed and parsed
// back. The oracle: a printed number reads back as itself, since the chart's labels, its report
// and its file name are printed numbers read again. The window's derivations from the texts (the
// strip count from the height, the range label) run too: any error of the engine's is expected,
// a crash is not. Fast: no page is drawn, so many more texts pass per second than through the
// chart's target, from the same seeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parameters/chart_parameters.h"
#include "parameters/extended.h"
#include "parameters/number_text.h"

#include "entry_lines.h"
#include "fields.h"
#include "fuzz_outcome.h"

namespace {

using fuzz::Expected;
using fuzz::Require;

// A printed decimal reads back as the same text: the labels and the file name depend on it.
void CheckDecimalText(std::string_view entry) {
  chart::Extended value = 0;
  if (!Expected([&] { value = chart::ParseDecimal(entry); })) return;
  std::string text;
  if (!Expected([&] { text = chart::DecimalText(value); })) return;
  if (text.find('E') != std::string::npos) return;  // exponent form: never printed by the chart
  chart::Extended again = 0;
  Require(Expected([&] { again = chart::ParseDecimal(text); }), "DecimalText gave a text ParseDecimal rejects");
  Require(chart::DecimalText(again) == text, "DecimalText does not read back as itself");
}

void CheckIntegerText(std::string_view text) {
  std::int32_t value = 0;
  if (!Expected([&] { value = chart::ParseInteger(text); })) return;
  std::int32_t again = 0;
  Require(Expected([&] { again = chart::ParseInteger(chart::IntegerText(value)); }) && again == value,
          "IntegerText does not read back as the same integer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const chart::ChartFieldTexts t = fuzz::SplitEntryLines({reinterpret_cast<const char*>(data), size}).texts;
  for (const std::string* text : {&t.width, &t.height, &t.dpi, &t.lpi, &t.strips, &t.step}) {
    CheckDecimalText(*text);
    CheckIntegerText(*text);
  }
  Expected([&] { app::StripCountForHeight(t.height); });
  Expected([&] { app::RangeForFields(t.dpi, t.lpi, t.strips, t.step); });
  return 0;
}
