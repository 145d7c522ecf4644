// libFuzzer target: any bytes as a photo through the decoder (JPEG with its EXIF orientation,
// PNG, or neither), and every photo it gives through the reader, with a small chart's layout.
//
// The decoder's and the reader's refusals (PhotoError, ReadingError) are expected outcomes; any
// other exception escapes and libFuzzer reports it, as it does a crash, a hang or a sanitizer
// report. Photos above two megapixels are decoded but not read: reading them only costs time.
#include <cstddef>
#include <cstdint>

#include "drawing/chart_layout.h"
#include "parameters/chart_parameters.h"
#include "reading/photo_decoder.h"
#include "reading/photo_reading.h"
#include "reading/reading_errors.h"

namespace {

// A chart of 12 x 9 cm at 600 DPI around 75 LPI in steps of 0.2: 18 strips.
const chart::ChartLayout& Layout() {
  static const chart::ChartLayout layout = [] {
    chart::ChartParameters p;
    p.PaperWidth = 120000;
    p.PaperHeight = 90000;
    p.Dpi = 600;
    p.CentreLpi = 750000;
    p.StripCount = 18;
    p.LpiStep = 2000;
    return chart::LayOutChart(p);
  }();
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const chart::ChartLayout& layout = Layout();
  try {
    const chart::GreyPhoto photo = chart::DecodePhoto(data, size);
    if (photo.width * photo.height > 2'000'000) return 0;
    const chart::PhotoReading reading = chart::ReadChartPhoto(photo, layout);
    // A reading that passed its checks lies within the chart's strips and is finite.
    if (!(reading.uncertainty >= 0) || !(reading.lpi > 0)) __builtin_trap();
  } catch (const chart::PhotoError&) {
  } catch (const chart::ReadingError&) {
  }
  return 0;
}
