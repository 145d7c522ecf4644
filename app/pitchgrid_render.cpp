// pitchgrid-render: makes a pitch test chart without the window, for scripts and print shops.
// The entries are read with exactly the window's rules and errors.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "chart_file.h"
#include "chart_parameters.h"
#include "number_text.h"
#include "preview.h"
#include "renderer.h"

namespace {

constexpr const char* kUsage =
    "Usage: pitchgrid-render [options]\n"
    "Makes a lenticular pitch test chart and saves it as an uncompressed one-bit TIFF.\n"
    "\n"
    "  --width CM       paper width in centimetres (default 21)\n"
    "  --height CM      paper height in centimetres (default 29)\n"
    "  --dpi DPI        the printer's physical resolution (default 1200)\n"
    "  --lpi LPI        estimated centre LPI of the lenticular sheet (default 75)\n"
    "  --step LPI       LPI difference between neighbouring strips (default 0.1)\n"
    "                   Decimals are written with the locale's decimal separator.\n"
    "  --strips N       number of strips (default: two per whole centimetre of height;\n"
    "                   required when the height is not whole)\n"
    "  -o FILE          output file (default: the proposed name, e.g. 75i1200d21cm.tiff,\n"
    "                   in the current folder)\n"
    "  --preview FILE   also write the 40-pixel-per-inch preview as a PNG picture\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

// Chart text sizes are in points; without a display they are taken at 96 pixels per inch.
constexpr int kPixelsPerInch = 96;

struct Options {
  chart::ChartFieldTexts texts;
  std::optional<std::string> strips, output, preview;
};

class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

Options ParseArguments(int argc, char** argv) {
  Options o;
  o.texts.step = std::string("0") + chart::DecimalSeparator() + "1";  // 0.1 as the locale writes it
  const std::map<std::string, std::string*> fields = {
      {"--width", &o.texts.width}, {"--height", &o.texts.height}, {"--dpi", &o.texts.dpi},
      {"--lpi", &o.texts.lpi},     {"--step", &o.texts.step}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      std::fputs(arg == "--help" ? kUsage : "pitchgrid-render 9.0\n", stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) throw UsageError("Option " + arg + " needs a value (see --help)");
    const std::string value = argv[++i];
    if (auto field = fields.find(arg); field != fields.end()) *field->second = value;
    else if (arg == "--strips") o.strips = value;
    else if (arg == "-o") o.output = value;
    else if (arg == "--preview") o.preview = value;
    else throw UsageError("Unknown option " + arg + " (see --help)");
  }
  return o;
}

void WritePreviewPng(const std::string& path, const chart::Raster& preview) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("Cannot write the preview \"" + path + "\"");
  }
  png_init_io(png, file);
  // One-bit grey with 0 black and 1 white, rows most significant bit first: the raster's own layout.
  png_set_IHDR(png, info, static_cast<png_uint_32>(preview.Width()), static_cast<png_uint_32>(preview.Height()), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 1575, 1575, PNG_RESOLUTION_METER);  // 40 pixels per inch
  png_write_info(png, info);
  for (std::int64_t y = 0; y < preview.Height(); ++y) png_write_row(png, preview.Row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) throw std::runtime_error("Cannot write the preview \"" + path + "\"");
}

// A bar on the terminal, redrawn only when the percentage moves.
chart::SaveProgress TerminalProgress() {
  if (!isatty(STDERR_FILENO)) return {};
  return [last = -1](int percent) mutable {
    if (percent == last) return;
    last = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(40 - filled, ' ').c_str(),
                 percent);
  };
}

// Printed after an error that a missing option explains.
std::string g_hint;

// The window derives the strip count from a whole height; here it is derived once the paper
// size has been read, so errors come in the window's order.
chart::ChartParameters ReadEntries(Options& o) {
  return chart::ReadChartParameters(o.texts, [&] {
    if (o.strips) {
      o.texts.strips = *o.strips;
      return;
    }
    g_hint = "Give --strips when the height is not a whole number of centimetres.";
    o.texts.strips = chart::StripCountForHeight(o.texts.height);
    g_hint.clear();
  });
}

int Run(int argc, char** argv) {
  chart::ReadDecimalSeparator();
  Options o = ParseArguments(argc, argv);
  const chart::ChartParameters p = ReadEntries(o);
  std::puts(chart::RangeLabelText(chart::TestableRange(p.CentreLpi, p.LpiStep, p.StripCount)).c_str());

  // A chart the file cannot hold is refused before the work, not after it.
  const chart::ChartGeometry g = chart::ComputeChartGeometry(p);
  if (g.PageWidth > 0 && g.PageHeight > 0) chart::CheckChartFile(g.PageWidth, g.PageHeight, chart::CurrentDpi);

  chart::Raster page;
  chart::DrawTestChart(p.Dpi, p.StripCount, page, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep,
                       kPixelsPerInch);
  const std::string output =
      o.output ? *o.output : chart::ProposedFileName(o.texts.lpi, chart::CurrentDpi, o.texts.width);
  const chart::SaveProgress progress = TerminalProgress();
  chart::WriteChartFile(output, page, chart::CurrentDpi, progress);
  if (progress) std::fputs("\r\033[K", stderr);
  std::printf("%s: %lld x %lld pixels at %d DPI\n", output.c_str(), static_cast<long long>(page.Width()),
              static_cast<long long>(page.Height()), chart::CurrentDpi);

  if (o.preview) {
    const chart::Raster preview = chart::MakePreview(page, chart::CurrentDpi);
    if (preview.Width() == 0 || preview.Height() == 0) {
      std::fputs("No preview written: the paper is smaller than one preview pixel (1/40 inch).\n", stderr);
    } else {
      WritePreviewPng(*o.preview, preview);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s%s\n", isatty(STDERR_FILENO) ? "\r\033[K" : "", e.what());
    if (!g_hint.empty()) std::fprintf(stderr, "%s\n", g_hint.c_str());
    return 1;
  }
}
