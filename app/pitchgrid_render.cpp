// pitchgrid-render: makes a pitch test chart without the window, for scripts and print shops.
// The entries are read with exactly the window's rules and errors; every file is checked before
// the work and replaced whole or not at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart_report.h"
#include "drawing/preview.h"
#include "drawing/renderer.h"
#include "files/atomic_file.h"
#include "files/chart_file.h"
#include "files/compressed_file.h"
#include "files/fd_writer.h"
#include "files/png_file.h"
#include "files/turned_rows.h"
#include "measurement/lens_view.h"
#include "measurement/strip_measure.h"
#include "parameters/chart_parameters.h"
#include "parameters/errors.h"
#include "parameters/number_text.h"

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
    "                   in the current folder); - writes the chart to standard output\n"
    "  --orientation vertical|horizontal\n"
    "                   vertical (default): lenses from the top of the sheet to the bottom;\n"
    "                   horizontal: lenses across the sheet, the chart drawn for the sheet\n"
    "                   turned (strips from its width) and turned a quarter turn clockwise\n"
    "                   in the file, which keeps --width x --height\n"
    "  --compress none|deflate|lzw|packbits|g4\n"
    "                   none (default): the uncompressed TIFF the window saves; otherwise a\n"
    "                   TIFF compressed by that method, the same pixels (deflate is smallest)\n"
    "  --preview FILE   also write the 40-pixel-per-inch preview as a PNG picture, turned as\n"
    "                   the file is\n"
    "  --report FILE    also write a JSON report: the entries, every derived quantity and, for\n"
    "                   each strip, its rows and the LPI its pixels really carry (- for\n"
    "                   standard output)\n"
    "  --view FILE      also write a PNG picture of a virtual lens sheet laid on the chart,\n"
    "                   seen from 8 viewing angles side by side: the strip that matches the\n"
    "                   lens turns wholly black or white, its neighbours show bands\n"
    "  --view-lpi LPI   the LPI of that lens sheet (default: the centre LPI); needs --view\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "\n"
    "Options take their value as --opt value or --opt=value. Every file is replaced whole or\n"
    "not at all. Exit status: 0 done, 1 error (nothing written), 128 + N stopped by signal N.\n";

constexpr const char* kVersion = "pitchgrid-render 9.0\n";

// Chart text sizes are in points; without a display they are taken at 96 pixels per inch.
constexpr int kPixelsPerInch = 96;

// "-" as a file: standard output.
constexpr const char* kStandardOutput = "-";

class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A refusal of the command's own, with the line that tells what to do about it.
class CommandError : public std::runtime_error {
public:
  CommandError(const std::string& message, std::string hint)
      : std::runtime_error(message), hint_(std::move(hint)) {}
  const std::string& Hint() const { return hint_; }

private:
  std::string hint_;
};

struct Options {
  chart::ChartFieldTexts texts;  // as given
  chart::ChartFieldTexts drawn;  // as the chart is drawn: for a horizontal chart, width and height swapped
  chart::Orientation orientation = chart::Orientation::Vertical;
  chart::Compression compression = chart::Compression::None;
  std::optional<std::string> strips, output, preview, report, view, view_lpi;
  bool help = false, version = false;
};

// ---------------------------------------------------------------------------------------------
// Arguments
// ---------------------------------------------------------------------------------------------

// Arguments pass through Latin-1, which maps every byte to one character and back: a file name
// that is not valid text in the locale keeps its exact bytes.
QString FromArgument(const char* argument) { return QString::fromLatin1(argument); }
std::string ToBytes(const QString& text) { return text.toLatin1().toStdString(); }

Options ParseArguments(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const QCommandLineOption width("width", "", "CM"), height("height", "", "CM"), dpi("dpi", "", "DPI"),
      lpi("lpi", "", "LPI"), step("step", "", "LPI"), strips("strips", "", "N"), output("o", "", "FILE"),
      preview("preview", "", "FILE"), report("report", "", "FILE"), view("view", "", "FILE"),
      view_lpi("view-lpi", "", "LPI"), orientation("orientation", "", "WAY"), compress("compress", "", "METHOD"),
      help(QStringList{"h", "help"}), version("version");
  parser.addOptions({width, height, dpi, lpi, step, strips, output, preview, report, view, view_lpi, orientation,
                     compress, help, version});

  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << FromArgument(argv[i]);
  if (!parser.parse(arguments)) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
      throw UsageError("Unknown option " + std::string(unknown.first().size() == 1 ? "-" : "--") +
                       ToBytes(unknown.first()) + " (see --help)");
    std::string text = ToBytes(parser.errorText());
    if (!text.empty() && text.back() == '.') text.pop_back();
    throw UsageError(text + " (see --help)");
  }
  if (!parser.positionalArguments().isEmpty())
    throw UsageError("Unexpected argument '" + ToBytes(parser.positionalArguments().first()) +
                     "': every value follows its option, as in --width 21 (see --help)");

  Options o;
  o.texts.step = std::string("0") + chart::DecimalSeparator() + "1";  // 0.1 as the locale writes it
  const std::pair<const QCommandLineOption*, std::string*> fields[] = {
      {&width, &o.texts.width}, {&height, &o.texts.height}, {&dpi, &o.texts.dpi},
      {&lpi, &o.texts.lpi},     {&step, &o.texts.step}};
  for (const auto& [option, text] : fields)
    if (parser.isSet(*option)) *text = ToBytes(parser.value(*option));
  const std::pair<const QCommandLineOption*, std::optional<std::string>*> optional[] = {
      {&strips, &o.strips}, {&output, &o.output}, {&preview, &o.preview},
      {&report, &o.report}, {&view, &o.view},     {&view_lpi, &o.view_lpi}};
  for (const auto& [option, value] : optional)
    if (parser.isSet(*option)) *value = ToBytes(parser.value(*option));
  o.help = parser.isSet(help);
  o.version = parser.isSet(version);
  if (parser.isSet(orientation)) o.orientation = chart::ParseOrientation(ToBytes(parser.value(orientation)));
  if (parser.isSet(compress)) o.compression = chart::ParseCompression(ToBytes(parser.value(compress)));
  o.drawn = o.texts;
  if (o.orientation == chart::Orientation::Horizontal) std::swap(o.drawn.width, o.drawn.height);
  return o;
}

// ---------------------------------------------------------------------------------------------
// Messages a command-line user can act on: the window's text first, then what to change
// ---------------------------------------------------------------------------------------------

bool Parses(const std::function<void()>& parse) {
  try {
    parse();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The options the drawn chart's width and height come from: for lenses across the sheet, the
// sheet's height is the chart's width.
bool Horizontal(const Options& o) { return o.orientation == chart::Orientation::Horizontal; }
std::string WidthOption(const Options& o) { return Horizontal(o) ? "--height" : "--width"; }
std::string HeightOption(const Options& o) { return Horizontal(o) ? "--width" : "--height"; }

std::string HeightHint(const Options& o) {
  const std::string& h = o.drawn.height;
  const std::string option = HeightOption(o);
  chart::Extended value = 0;
  if (!Parses([&] { value = chart::ParseDecimal(h); })) return "";
  if (value != chart::Trunc(value))
    return option + " " + h + " is not a whole number of centimetres: give --strips (two strips per centimetre).";
  if (!Parses([&] { chart::ParseInteger(h); }))
    return "The strip count is read from " + option + " as a whole number written in digits: write it so, or "
           "give --strips.";
  const std::string count = chart::StripCountForHeight(h);
  return option + " " + h + " gives " + count + " strips (two per centimetre), more than a chart can count "
         "(2147483647 at most): give --strips.";
}

// The option whose text the conversion error names, in the order the entries are read.
std::string ConversionHint(const Options& o) {
  const auto decimal = [](const std::string& t) { return Parses([&] { chart::ParseDecimal(t); }); };
  const auto integer = [](const std::string& t) { return Parses([&] { chart::ParseInteger(t); }); };
  const std::string separator(1, chart::DecimalSeparator());
  const chart::ChartFieldTexts& t = o.drawn;
  const auto centimetres = [&](const std::string& option) {
    return option == "--width" ? "--width takes the paper width in centimetres, such as 21 or 29" + separator + "7."
                               : "--height takes the paper height in centimetres, such as 29.";
  };
  if (!decimal(t.width)) return centimetres(WidthOption(o));
  if (!decimal(t.height)) return centimetres(HeightOption(o));
  if (!o.strips && !integer(t.height)) return HeightHint(o);
  if (!integer(t.dpi)) return "--dpi takes a whole number of dots per inch, such as 1200.";
  if (!decimal(t.lpi)) return "--lpi takes the centre LPI, such as 75 or 60" + separator + "5.";
  if (o.strips && !integer(*o.strips)) return "--strips takes a whole number of strips, such as 58.";
  if (!o.strips && !integer(chart::StripCountForHeight(t.height))) return HeightHint(o);
  if (!decimal(t.step)) return "--step takes the LPI difference between strips, such as 0" + separator + "1.";
  return "--view-lpi takes the LPI of the lens sheet to show, such as 75 or 60" + separator + "5.";
}

std::string MathHint(const std::string& message, const Options& o) {
  const auto fixed = [](const std::string& t) { return Parses([&] { chart::ToFixedPoint(chart::ParseDecimal(t)); }); };
  const auto too_large = [](const std::string& option, const std::string& text) {
    return option + " " + text + " is too large: values must stay below about 9.2 x 10^14.";
  };
  const chart::ChartFieldTexts& t = o.drawn;
  if (!fixed(t.width)) return too_large(WidthOption(o), t.width);
  if (!fixed(t.height)) return too_large(HeightOption(o), t.height);
  if (!Parses([&] { chart::CentreLpiFromText(t.lpi); })) return too_large("--lpi", t.lpi);
  if (!fixed(t.step)) return too_large("--step", t.step);
  const std::string separator(1, chart::DecimalSeparator());
  if (message == chart::MathError::kDivisionByZero)
    return WidthOption(o) + " and --lpi must not be 0 (the centre LPI is held to 0" + separator + "1, so an LPI below 0" +
           separator + "05 is 0).";
  if (chart::CurrentDpi == 0) return "--dpi must not be 0: give the printer's physical resolution, such as 1200.";
  return "--lpi, --step and --strips reach strip LPIs too large to work with.";
}

std::string HintFor(const std::exception& e, const Options& o) {
  if (const auto* refusal = dynamic_cast<const CommandError*>(&e)) return refusal->Hint();
  if (const auto* write = dynamic_cast<const chart::WriteError*>(&e)) return write->Cause();
  if (dynamic_cast<const chart::ConversionError*>(&e)) return ConversionHint(o);
  if (dynamic_cast<const chart::MathError*>(&e)) return MathHint(e.what(), o);
  if (dynamic_cast<const chart::ResourceError*>(&e))
    return "The machine has not enough free memory for a chart of this size: lower --dpi or the paper size.";
  const std::string message = e.what();
  const auto starts = [&](const char* text) { return message.rfind(text, 0) == 0; };
  if (starts("The chart has no pixels"))
    return "--width, --height and --dpi give a page without pixels: the paper must be at least a pixel wide and "
           "high at a DPI above 0.";
  if (starts("The chart is too large for a TIFF file: its pixel data pass 4 GiB"))
    return "Give --compress deflate to write it compressed, or lower --dpi or the paper size.";
  if (starts("Lenses of") || starts("The lens LPI"))
    return "--view-lpi must be a positive LPI whose lenses are at least a pixel wide at the chart's DPI.";
  return "";
}

// ---------------------------------------------------------------------------------------------
// Signals: the temporary files go, the old files stay
// ---------------------------------------------------------------------------------------------

volatile sig_atomic_t g_clear_line = 0;  // a progress bar is on the terminal

void OnSignal(int signal) {
  chart::RemoveTemporaryFiles();
  static const char kClear[] = "\r\033[K";
  static const char kMessage[] = "Interrupted\n";
  if (g_clear_line) (void)!::write(STDERR_FILENO, kClear, sizeof kClear - 1);
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(128 + signal);
}

// A standard descriptor left closed would be handed to the first file opened, and what goes to
// standard output would then land in it: each closed one is opened on /dev/null.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= STDERR_FILENO; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

void HandleSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
  // A reader that goes away, or a file-size limit, is a write error like any other, so the
  // files are cleaned up and the cause is told.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

// ---------------------------------------------------------------------------------------------
// Checks before the work
// ---------------------------------------------------------------------------------------------

bool IsStandardOutput(const std::string& path) {
  struct stat file, out;
  return ::stat(path.c_str(), &file) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
         file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

struct Output {
  const char* option;
  std::string path;
};

// The system's own refusal, and what to do about it.
void CheckPath(const Output& out) {
  try {
    chart::CheckOutputPath(out.path);
  } catch (const chart::FileError& e) {
    char cwd[PATH_MAX];
    std::string hint;
    if (out.path.empty()) hint = std::string(out.option) + " names no file.";
    else if (out.path[0] != '/' && !::getcwd(cwd, sizeof cwd))
      hint = "The current folder no longer exists: change to a folder or give an absolute path.";
    else hint = std::string(out.option) + " must name a file in a folder that can be written to.";
    throw CommandError(e.what(), hint);
  }
}

void CheckOutputs(const std::vector<Output>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& out = outputs[i];
    if (out.path == kStandardOutput) {
      for (std::size_t j = 0; j < i; ++j)
        if (outputs[j].path == kStandardOutput)
          throw CommandError(std::string(outputs[j].option) + " and " + out.option + " both name standard output",
                             "Give one of them a file.");
      // The report is text a person may read; the others are pictures.
      if (::isatty(STDOUT_FILENO) && std::strcmp(out.option, "--report") != 0)
        throw CommandError("Standard output is a terminal", std::string(out.option) +
                           " - writes a picture file to standard output: send it to a file or a program.");
      continue;
    }
    CheckPath(out);
    if (IsStandardOutput(out.path))
      throw CommandError(std::string(out.option) + " " + out.path + " is the file standard output goes to",
                         "Give " + std::string(out.option) + " - to write it to standard output.");
    for (std::size_t j = 0; j < i; ++j)
      if (outputs[j].path != kStandardOutput && chart::IdentityOf(outputs[j].path) == chart::IdentityOf(out.path))
        throw CommandError(std::string(outputs[j].option) + " and " + out.option + " name the same file \"" +
                               out.path + "\"",
                           "Give each output a file of its own.");
  }
}

// The page, the preview and the lens view, held together, must fit the machine's memory; the
// pictures' sizes also go by the page (at 1 DPI the preview is 40 times the page each way).
void CheckMemory(const chart::ChartGeometry& g, const Options& o, chart::Extended view_lpi) {
  const auto page_bytes = static_cast<std::uint64_t>((g.PageWidth + 63) / 64) * 8 * std::max<std::int64_t>(g.PageHeight, 0);
  std::uint64_t view_bytes = 0;
  if (o.view) {
    const chart::LensViewSize view = chart::CheckLensView(g.PageWidth, g.PageHeight, chart::CurrentDpi, view_lpi);
    if (view.width > 0) chart::CheckPngSize(*o.view, view.width, view.height);
    view_bytes = static_cast<std::uint64_t>(view.width) * static_cast<std::uint64_t>(view.height);
  }
  const chart::PreviewSize preview =
      o.preview ? chart::PreviewSizeFor(g.PageWidth, g.PageHeight, chart::CurrentDpi) : chart::PreviewSize{};
  if (preview.width > 0 && preview.height > 0) chart::CheckPngSize(*o.preview, preview.width, preview.height);
  const auto fits = [](const std::function<void()>& check, const std::string& picture) {
    try {
      check();
    } catch (const chart::ResourceError& e) {
      throw CommandError(e.what(), picture + " does not fit in the machine's free memory beside the page: leave it "
                                   "out or give a smaller paper.");
    }
  };
  chart::CheckRasterFits(g.PageWidth, g.PageHeight);
  fits([&] { chart::CheckRasterFits(g.PageWidth, g.PageHeight, view_bytes); }, "The --view picture");
  fits([&] { chart::CheckRasterFits(preview.width, preview.height, page_bytes + view_bytes); },
       "The --preview picture of " + std::to_string(preview.width) + " x " + std::to_string(preview.height) +
           " pixels");
}

// ---------------------------------------------------------------------------------------------
// The job
// ---------------------------------------------------------------------------------------------

// A bar on the terminal, redrawn only when the percentage moves.
chart::SaveProgress TerminalProgress() {
  if (!::isatty(STDERR_FILENO)) return {};
  g_clear_line = 1;
  return [last = -1](int percent) mutable {
    if (percent == last) return;
    last = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(40 - filled, ' ').c_str(),
                 percent);
  };
}

// The window derives the strip count from a whole height; here it is derived once the paper
// size has been read, so errors come in the window's order.
chart::ChartParameters ReadEntries(Options& o) {
  return chart::ReadChartParameters(o.drawn, [&] {
    o.drawn.strips = o.strips ? *o.strips : chart::StripCountForHeight(o.drawn.height);
  });
}

// The proposed name, which tells a chart for lenses across the sheet from the upright one.
std::string ProposedName(const Options& o) {
  std::string name = chart::ProposedFileName(o.texts.lpi, chart::CurrentDpi, o.texts.width);
  if (Horizontal(o)) name.insert(name.size() - std::string(".tiff").size(), "-horizontal");
  return name;
}

// The file's own refusals, checked on the file's size before the page is drawn.
void CheckChartFileFor(const Options& o, const chart::ChartGeometry& g) {
  if (g.PageWidth <= 0 || g.PageHeight <= 0) return;  // the drawing's own error comes first
  if (o.compression == chart::Compression::None) chart::CheckChartFile(g.PageWidth, g.PageHeight, chart::CurrentDpi);
  else chart::CheckCompressedChart(g.PageWidth, g.PageHeight, chart::CurrentDpi);
}

// The preview shows the file as written: for lenses across the sheet, turned with it.
chart::Raster PreviewOfFile(const chart::Raster& page, const Options& o) {
  chart::Raster preview = chart::MakePreview(page, chart::CurrentDpi);
  if (!Horizontal(o)) return preview;
  chart::TurnedRows rows(preview);
  chart::Raster turned(rows.Width(), rows.Height());
  for (std::int64_t y = 0; y < rows.Height(); ++y) std::memcpy(turned.Row(y), rows.Row(y), rows.RowBytes());
  return turned;
}

// The rows the file holds, upright or turned, through Tagwright's header or through libtiff.
void WriteChartTo(int fd, const std::string& path, const chart::Raster& page, const Options& o,
                  const chart::SaveProgress& progress) {
  std::unique_ptr<chart::PageRows> rows;
  if (Horizontal(o)) rows = std::make_unique<chart::TurnedRows>(page);
  else rows = std::make_unique<chart::UprightRows>(page);
  if (o.compression == chart::Compression::None) chart::WriteChart(fd, *rows, chart::CurrentDpi, progress);
  else chart::WriteCompressedChart(fd, path, *rows, chart::CurrentDpi, o.compression, progress);
}

// A file of the job: a temporary file beside its destination until all are written, or
// standard output.
struct Destination {
  Output output;
  std::unique_ptr<chart::AtomicFile> file;
  int Descriptor() const { return file ? file->Descriptor() : STDOUT_FILENO; }
};

std::vector<Output> OutputsOf(const Options& o, const std::string& chart_path) {
  std::vector<Output> outputs{{"-o", chart_path}};
  if (o.preview) outputs.push_back({"--preview", *o.preview});
  if (o.view) outputs.push_back({"--view", *o.view});
  if (o.report) outputs.push_back({"--report", *o.report});
  return outputs;
}

int Run(Options& o) {
  if (o.view_lpi && !o.view)
    throw CommandError("--view-lpi is the lens of --view", "Give --view FILE.png as well, or leave out --view-lpi.");
  const chart::ChartParameters p = ReadEntries(o);
  const chart::Extended view_lpi = o.view_lpi ? chart::ParseDecimal(*o.view_lpi) : chart::Divide(p.CentreLpi, 10000);
  const std::vector<Output> outputs =
      OutputsOf(o, o.output ? *o.output : ProposedName(o));
  // The range and the summary go where no file goes.
  FILE* messages = stdout;
  for (const Output& out : outputs)
    if (out.path == kStandardOutput) messages = stderr;

  // Everything that can be refused is refused before the page is drawn.
  const chart::ChartGeometry g = chart::ComputeChartGeometry(p);
  chart::CheckChartText(p.Dpi, kPixelsPerInch);
  CheckChartFileFor(o, g);
  if (o.compression != chart::Compression::None && outputs.front().path == kStandardOutput)
    throw CommandError("A compressed chart cannot go to standard output",
                       "libtiff goes back in the file to finish it: give -o FILE, or leave out --compress.");
  CheckOutputs(outputs);
  CheckMemory(g, o, view_lpi);
  std::fprintf(messages, "%s\n", chart::RangeLabelText(chart::TestableRange(p.CentreLpi, p.LpiStep, p.StripCount)).c_str());
  std::fflush(messages);

  std::vector<Destination> files;
  for (const Output& out : outputs)
    files.push_back({out, out.path == kStandardOutput ? nullptr : std::make_unique<chart::AtomicFile>(out.path)});
  const auto file = [&](const char* option) -> Destination* {
    for (Destination& d : files)
      if (std::strcmp(d.output.option, option) == 0) return &d;
    return nullptr;
  };

  chart::Raster page;
  chart::DrawTestChart(p.Dpi, p.StripCount, page, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep,
                       kPixelsPerInch);
  const chart::SaveProgress progress = TerminalProgress();
  WriteChartTo(file("-o")->Descriptor(), outputs.front().path, page, o, progress);
  if (progress) std::fputs("\r\033[K", stderr);
  g_clear_line = 0;

  bool no_preview = false;
  if (Destination* d = file("--preview")) {
    const chart::Raster preview = PreviewOfFile(page, o);
    no_preview = preview.Width() == 0 || preview.Height() == 0;
    if (no_preview) d->file.reset();  // no picture to show: no file
    else chart::WritePreviewPng(d->Descriptor(), d->output.path, preview);
  }
  bool no_view = false;
  if (Destination* d = file("--view")) {
    const chart::GreyImage view = chart::MakeLensView(page, chart::CurrentDpi, view_lpi);
    no_view = view.width == 0 || view.height == 0;
    if (no_view) d->file.reset();
    else chart::WriteGreyPng(d->Descriptor(), d->output.path, view);
  }
  if (Destination* d = file("--report")) {
    const chart::ChartMeasure measure = chart::MeasureStrips(page, chart::LayOutChart(p, kPixelsPerInch));
    chart::ChartFieldTexts given = o.texts;
    given.strips = o.drawn.strips;
    const QByteArray json = Horizontal(o)
        ? ChartReport({given, p, g, measure, "horizontal", page.Height(), page.Width()})
        : ChartReport({given, p, g, measure, "vertical", page.Width(), page.Height()});
    chart::FdWriter writer(d->Descriptor());
    writer.Write(json.constData(), static_cast<std::size_t>(json.size()));
    writer.Flush();
  }

  {
    // The files take their places together, or, on a signal, none of them does.
    chart::SignalsHeld held;
    for (Destination& d : files)
      if (d.file) d.file->Commit();
  }
  const std::string& chart_path = outputs.front().path;
  const std::int64_t file_width = Horizontal(o) ? page.Height() : page.Width();
  const std::int64_t file_height = Horizontal(o) ? page.Width() : page.Height();
  std::fprintf(messages, "%s: %lld x %lld pixels at %d DPI\n",
               chart_path == kStandardOutput ? "(standard output)" : chart_path.c_str(),
               static_cast<long long>(file_width), static_cast<long long>(file_height), chart::CurrentDpi);
  if (no_preview) std::fputs("No preview written: the paper is smaller than one preview pixel (1/40 inch).\n", stderr);
  if (no_view) std::fputs("No lens view written: the paper is smaller than one picture pixel (1/40 inch).\n", stderr);
  return 0;
}

void PrintError(const char* message, const std::string& hint) {
  std::fprintf(stderr, "%s%s\n", g_clear_line ? "\r\033[K" : "", message);
  if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  HandleSignals();
  chart::ReadDecimalSeparator();
  Options o;
  try {
    o = ParseArguments(argc, argv);
    if (o.help || o.version) {
      std::fputs(o.help ? kUsage : kVersion, stdout);
      return 0;
    }
    return Run(o);
  } catch (const std::bad_alloc&) {
    PrintError(chart::ResourceError::kOutOfMemory, "");
  } catch (const std::exception& e) {
    PrintError(e.what(), HintFor(e, o));
  }
  return 1;
}
