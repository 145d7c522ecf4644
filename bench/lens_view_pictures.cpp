// Writes the annotated lens view of a chart as a PNG sheet and, given a second path, as an
// animated GIF: for looking at the pictures, and for docs/lens_view.png.
//   lens_view_pictures WIDTH_CM HEIGHT_CM DPI VIEW_LPI SHEET.png [FRAMES.gif]
// The chart has the default entries otherwise: centre 75 LPI, step 0.1, two strips per centimetre.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "drawing/chart_layout.h"
#include "drawing/renderer.h"
#include "files/gif_file.h"
#include "files/png_file.h"
#include "measurement/lens_view.h"
#include "parameters/chart_parameters.h"
#include "parameters/number_text.h"

namespace {

void WriteFile(const std::string& path, const auto& write) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  write(fd);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fputs("usage: lens_view_pictures WIDTH_CM HEIGHT_CM DPI VIEW_LPI SHEET.png [FRAMES.gif]\n", stderr);
    return 2;
  }
  try {
    chart::ChartFieldTexts texts;
    texts.width = argv[1];
    texts.height = argv[2];
    texts.dpi = argv[3];
    texts.strips = chart::StripCountForHeight(texts.height);
    const chart::ChartParameters p = chart::ReadChartParameters(texts);
    const chart::Extended view_lpi = chart::ParseDecimal(argv[4]);
    const chart::ChartLayout layout = chart::LayOutChart(p);
    const chart::LensViewLayout sheet = chart::LayOutLensView(layout, view_lpi);
    chart::Raster page;
    chart::DrawTestChart(layout, page);
    const std::string sheet_path = argv[5];
    const std::vector<chart::GreyImage> pictures = chart::MakeLensViewPictures(page, sheet);
    WriteFile(sheet_path, [&](int fd) { chart::WriteGreyPng(fd, sheet_path, pictures.at(0)); });
    std::printf("%s: %lld x %lld, %d columns\n", sheet_path.c_str(), static_cast<long long>(sheet.width),
                static_cast<long long>(sheet.height), sheet.columns);
    if (argc > 6) {
      const std::string frames_path = argv[6];
      const chart::LensViewLayout frames = chart::LayOutLensView(layout, view_lpi, chart::LensViewForm::Frames);
      WriteFile(frames_path, [&](int fd) {
        chart::WriteLensViewGif(fd, frames_path, chart::MakeLensViewPictures(page, frames));
      });
      std::printf("%s: %lld x %lld\n", frames_path.c_str(), static_cast<long long>(frames.width),
                  static_cast<long long>(frames.height));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
