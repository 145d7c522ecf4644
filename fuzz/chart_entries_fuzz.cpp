// libFuzzer target: the six entry texts through the whole engine, as Create and Save use it.
//
// Input: the six entry texts in field order (width, height, DPI, centre LPI, strips, step), each
// ended by a newline; the sixth takes everything after the fifth newline. Texts the input runs
// out before keep the window's defaults, so a one-line file varies the width alone.
//
// Errors the engine raises for bad entries (its own error types) are expected outcomes; any
// other exception escapes and libFuzzer reports it, as it does a crash, a hang or a sanitizer
// report. Pages and previews above a few megapixels, and DPIs whose text would be hundreds of
// pixels high, are skipped: they only cost time, and their size checks have tests of their own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "drawing/preview.h"
#include "drawing/raster.h"
#include "drawing/renderer.h"
#include "measurement/lens_view.h"
#include "measurement/strip_measure.h"
#include "parameters/chart_parameters.h"
#include "parameters/errors.h"
#include "parameters/number_text.h"
#include "tagwright.h"

#include "fields.h"

namespace {

constexpr std::int64_t kLargestPixels = 4'000'000;
constexpr std::int32_t kLargestDpi = 2400;  // labels of 320 pixels at most
constexpr std::int32_t kHeaderBytes = tagwright::HeaderBytes(tagwright::kBilevel);

// An invariant broken: reported like a crash, with the input kept by libFuzzer.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "chart_entries_fuzz: %s\n", what);
  std::abort();
}

// Runs step, taking the engine's own errors as the answer to bad entries; false when one came.
template <typename Step>
bool Expected(Step&& step) {
  try {
    step();
    return true;
  } catch (const chart::ConversionError&) {
  } catch (const chart::MathError&) {
  } catch (const chart::ResourceError&) {
  } catch (const chart::ChartError&) {
  } catch (const chart::FileError&) {
  } catch (const tagwright::StreamWriteError&) {
  }
  return false;
}

chart::ChartFieldTexts SplitFields(std::string_view input) {
  chart::ChartFieldTexts texts;
  std::string* fields[] = {&texts.width, &texts.height, &texts.dpi, &texts.lpi, &texts.strips, &texts.step};
  for (std::size_t f = 0; f < 6 && !input.empty(); ++f) {
    const std::size_t end = f < 5 ? input.find('\n') : std::string_view::npos;
    *fields[f] = std::string(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return texts;
}

bool Small(std::int64_t width, std::int64_t height) {
  if (width > kLargestPixels || height > kLargestPixels) return false;
  return width <= 0 || height <= 0 || width * height <= kLargestPixels;
}

// A printed decimal reads back as the same text: the labels and the file name depend on it.
void CheckDecimalText(chart::Extended value) {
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

void NumberText(const chart::ChartFieldTexts& texts) {
  for (const std::string* text : {&texts.width, &texts.height, &texts.lpi, &texts.step}) {
    chart::Extended value = 0;
    if (Expected([&] { value = chart::ParseDecimal(*text); })) CheckDecimalText(value);
  }
  for (const std::string* text : {&texts.height, &texts.dpi, &texts.strips}) CheckIntegerText(*text);
  Expected([&] { app::StripCountForHeight(texts.height); });
  Expected([&] { app::RangeLabelForFields(texts.dpi, texts.lpi, texts.strips, texts.step); });
}

// The header Save writes before the rows, into memory.
void Header(const chart::Raster& page, std::int32_t dpi) {
  std::stringbuf stream;
  const std::int64_t resolution = static_cast<std::int64_t>(dpi) * tagwright::kResolutionDenominator;
  std::int32_t offset = 0;
  Require(Expected([&] {
            offset = stif0(stream, tagwright::kBilevel, static_cast<std::uint32_t>(page.Width()),
                           static_cast<std::uint32_t>(page.Height()), resolution, resolution);
          }),
          "stif0 failed on a memory stream");
  Require(offset == kHeaderBytes, "stif0 did not return the header's length");
  Require(stream.str().size() == static_cast<std::size_t>(kHeaderBytes), "stif0 did not write the header's length");
}

void Chart(const chart::ChartFieldTexts& texts) {
  chart::ChartParameters p;
  if (!Expected([&] { p = chart::ReadChartParameters(texts); })) return;
  chart::ChartGeometry g;
  if (!Expected([&] { g = chart::ComputeChartGeometry(p); })) return;
  if (!Small(g.PageWidth, g.PageHeight) || p.Dpi > kLargestDpi || p.Dpi < -kLargestDpi) return;

  chart::Raster page;
  const bool drawn = Expected([&] {
    chart::DrawTestChart(p.Dpi, p.StripCount, page, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep);
  });
  // A chart stopped part-way is never left looking whole; a finished one has the computed size.
  if (!drawn) {
    Require(page.Width() == 0 && page.Height() == 0, "a failed chart left a page behind");
    return;
  }
  Require(page.Width() == std::max<std::int64_t>(g.PageWidth, 0) &&
              page.Height() == std::max<std::int64_t>(g.PageHeight, 0),
          "the page does not have the computed size");

  chart::PreviewSize size;
  if (Expected([&] { size = chart::PreviewSizeFor(page.Width(), page.Height(), p.Dpi); }) &&
      Small(size.width, size.height)) {
    chart::Raster preview;
    if (Expected([&] { preview = chart::MakePreview(page, p.Dpi); }))
      Require(preview.Width() == size.width && preview.Height() == size.height,
              "the preview does not have the computed size");
  }
  Header(page, p.Dpi);

  // What the command adds on the drawn page: each strip measured, and the lens view at the
  // centre LPI; on smaller pages, so that many inputs still run a second.
  if (page.Width() * page.Height() > kLargestPixels / 16) return;
  chart::ChartMeasure measure;
  if (Expected([&] { measure = chart::MeasureStrips(page, chart::LayOutChart(p)); }))
    Require(measure.strips.size() <= static_cast<std::size_t>(std::max(p.StripCount, 0)),
            "more strips measured than the chart has");
  chart::LensViewSize size_of_view;
  if (!Expected([&] { size_of_view = chart::LensViewSizeFor(page.Width(), page.Height(), p.Dpi); }) ||
      !Small(size_of_view.width, size_of_view.height / 4))
    return;
  chart::GreyImage view;
  if (Expected([&] { view = chart::MakeLensView(page, p.Dpi, chart::Divide(p.CentreLpi, 10000)); }))
    Require(view.pixels.size() == static_cast<std::size_t>(view.width * view.height),
            "the lens view's pixels do not fill its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const chart::ChartFieldTexts texts = SplitFields({reinterpret_cast<const char*>(data), size});
  NumberText(texts);
  Chart(texts);
  return 0;
}
