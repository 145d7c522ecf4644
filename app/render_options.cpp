// The command's options (CLI11) and the hints after its errors: what a command-line user can act on.
#include "render_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/chart_layout.h"
#include "files/atomic_file.h"
#include "files/compressed_file.h"
#include "files/turned_rows.h"
#include "parameters/errors.h"
#include "parameters/number_text.h"

namespace app {

using chart::JobError;
using chart::OutputKind;

// ---------------------------------------------------------------------------------------------
// Arguments
// ---------------------------------------------------------------------------------------------

// The help's layout: the usage line first, the options in the order they are defined, each
// option's text in a column of its own.
class HelpFormatter : public CLI::Formatter {
public:
  explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) { column_width(19); }
  std::string make_usage(const CLI::App*, std::string name) const override {
    return "Usage: " + name + " " + usage_ + "\n";
  }
  std::string make_description(const CLI::App* app) const override { return app->get_description() + "\n\n"; }
  std::string make_group(std::string, bool is_positional, std::vector<const CLI::Option*> options) const override {
    std::string out;
    for (const CLI::Option* option : options) out += make_option(option, is_positional);
    return out;
  }
  std::string make_footer(const CLI::App* app) const override { return "\n" + app->get_footer() + "\n"; }
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    return make_usage(app, name) + make_description(app) + make_groups(app, mode) + make_footer(app);
  }

private:
  std::string usage_;
};

// An argument's option name, as the user wrote it: "--width" of "--width=3", "-x" of "-xyz".
std::string OptionNameOf(const std::string& argument) {
  if (argument.rfind("--", 0) == 0) return argument.substr(0, argument.find('='));
  return argument.substr(0, 2);
}

bool LooksLikeOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// --dpi HxV: the horizontal and vertical resolution. The one across the lenses is read as the
// DPI (the horizontal for the upright chart, the vertical for lenses across the sheet), the other
// once it has been. A text with an x that is not two numbers round it is read whole, and refused
// as a DPI that is not a number, or, where the window's rules read it as one (x1440 as hex), as
// no resolution.
void SplitResolution(Options& o) {
  const std::string& text = o.texts.dpi;
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return;
  const std::string h = text.substr(0, x), v = text.substr(x + 1);
  o.broken_resolution = h.empty() || v.empty() || v.find_first_of("xX") != std::string::npos;
  if (o.broken_resolution) return;
  const bool horizontal = o.orientation == chart::Orientation::Horizontal;
  o.drawn.dpi = horizontal ? v : h;
  o.along_text = horizontal ? h : v;
}

Options ParseArguments(int argc, char** argv, const CommandLine& command) {
  Options o;
  o.texts.step = std::string("0") + chart::DecimalSeparator() + "1";  // 0.1 as the locale writes it
  std::optional<std::string> width, height, dpi, lpi, step, orientation, compress, chart_language;

  // Arguments are bytes: CLI11 keeps each as given, so a file name that is not valid text in the
  // locale keeps its exact bytes.
  CLI::App app(command.description, command.name);
  app.formatter(std::make_shared<HelpFormatter>(command.usage));
  app.set_help_flag();  // -h is defined with the others, so the help lists it in its place
  app.allow_extras();   // unknown options and stray arguments get the command's own messages
  app.footer(command.footer);
  const auto value = [&](const std::string& name, std::optional<std::string>& target, const std::string& text,
                         const std::string& description) {
    app.add_option(name, target, description)
        ->option_text(text)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  };
  value("--width", width, "CM", "paper width in centimetres (default 21)");
  value("--height", height, "CM", "paper height in centimetres (default 29)");
  value("--dpi", dpi, "DPI|HxV",
        "the printer's physical resolution (default 1200); HxV gives the\n"
        "horizontal and vertical ones as the printer lists them, such as\n"
        "2880x1440: the gratings are drawn at the one across the lenses, the\n"
        "strips and text at the other, and the file says both");
  value("--lpi", lpi, "LPI", "estimated centre LPI of the lenticular sheet (default 75)");
  value("--step", step, "LPI",
        "LPI difference between neighbouring strips (default 0.1)\n"
        "Decimals are written with the locale's decimal separator.");
  value("--strips", o.strips, "N",
        "number of strips (default: two per whole centimetre of height;\nrequired when the height is not whole and the strips 0.5 cm)");
  value("--strip-height", o.strip_height, "CM",
        "height of each strip in centimetres, 0.2 to 5 (default 0.5); taller\n"
        "strips for coarse lenses of 10 to 30 LPI. Without --strips, the\n"
        "strips that fit the paper height");
  if (command.writes_files) {
    value("-o", o.output, "FILE",
          "output file (default: the proposed name, e.g. 75i1200d21cm.tiff,\n"
          "in the current folder); - writes the chart to standard output.\n"
          "With --pdf and without -o, no TIFF is written");
    value("--pdf", o.pdf, "FILE",
          "also write the chart as a PDF: one page exactly the chart's size, for\n"
          "printing at \"Actual size\" (100 %) from any computer; - for standard\n"
          "output");
  }
  value("--orientation", orientation, "vertical|horizontal",
        "vertical (default): lenses from the top of the sheet to the bottom;\n"
        "horizontal: lenses across the sheet, the chart drawn for the sheet\n"
        "turned (strips from its width) and turned a quarter turn clockwise\n"
        "in the file, which keeps --width x --height");
  if (command.writes_files) {
    value("--compress", compress, "none|deflate|lzw|packbits|g4",
          "none (default): the uncompressed TIFF the window saves; otherwise a\n"
          "TIFF compressed by that method, the same pixels (deflate is smallest)");
    value("--preview", o.preview, "FILE",
          "also write the 40-pixel-per-inch preview as a PNG picture, turned as\nthe file is");
    app.add_flag("--preview-grey", o.preview_grey,
                 "make that preview grey: each pixel the average of the page pixels\n"
                 "under it, as the chart looks from a distance (without it, black\n"
                 "wherever any is, as the window shows it); needs --preview");
    value("--report", o.report, "FILE",
          "also write a JSON report: the entries, every derived quantity and, for\n"
          "each strip, its rows and the LPI its pixels really carry (- for\nstandard output)");
    value("--view", o.view, "FILE",
          "also write a picture of a virtual lens sheet laid on the chart, seen\n"
          "from 8 viewing angles, numbered, with the strip labels and the strip\n"
          "nearest the lens marked: the strip that matches the lens turns wholly\n"
          "black or white, its neighbours show bands. FILE.png: the 8 views in\n"
          "rows; FILE.gif: an animation sweeping the angle back and forth");
    value("--view-lpi", o.view_lpi, "LPI", "the LPI of that lens sheet (default: the centre LPI); needs --view");
  }
  app.add_flag("--caption", o.caption,
               "also print one line of the chart's settings on the sheet (DPI, LPI,\n"
               "step, strip height, paper, orientation, date, version) in a room of\n"
               "its own below the strips: the bottom strips make way for it where\n"
               "they reach down there, and the range printed says so");
  value("--chart-language", chart_language, "zh|en",
        "the language of the chart's two text lines, and of the caption: zh\n"
        "(default) Chinese, en English; without it the caption is English");
  app.add_flag("--label-every-strip", o.label_every_strip,
               "label every strip with its LPI (without it, every other strip is\n"
               "labelled, as the window does)");
  if (command.own_options) command.own_options(app);
  app.add_flag("-h,--help", o.help, "show this text");
  app.add_flag("--version", o.version, "show the version");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch&) {
    // A value is taken from the next argument whatever it looks like, so only an option at the
    // end can lack one.
    const std::string option = OptionNameOf(argv[argc - 1]);
    throw UsageError("Missing value after '" + option + "'",
                     "Give " + option + " its value right after it, as --help shows.");
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what(), "See --help for the options and the values they take.");
  }
  // Unknown options come first, as they are likeliest the mistake; after "--" every argument is
  // a stray one.
  const std::vector<std::string> extras = app.remaining();
  std::optional<std::string> stray;
  bool options_ended = false;
  for (const std::string& extra : extras) {
    if (!options_ended && extra == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && LooksLikeOption(extra))
      throw UsageError("Unknown option " + OptionNameOf(extra),
                       "Leave it out, or give one of the options --help lists.");
    if (!stray) stray = extra;
  }
  if (stray)
    throw UsageError("Unexpected argument '" + *stray + "'",
                     "Every value follows its option, as in --width 21; --help lists the options.");

  if (o.help) o.help_text = app.help();
  const std::pair<std::optional<std::string>*, std::string*> fields[] = {
      {&width, &o.texts.width}, {&height, &o.texts.height}, {&dpi, &o.texts.dpi},
      {&lpi, &o.texts.lpi},     {&step, &o.texts.step}};
  for (const auto& [given, text] : fields)
    if (*given) *text = **given;
  // Names of standard output itself are standard output, so the file is written as to "-".
  for (std::optional<std::string>* path : {&o.output, &o.pdf, &o.preview, &o.view, &o.report})
    if (*path && chart::NamesStandardOutput(**path)) **path = chart::kStandardOutput;
  // The engine's refusal of a word, with what the option takes.
  const auto word = [](auto parse, const std::string& hint) {
    try {
      return parse();
    } catch (const chart::ChartError& e) {
      throw CommandError(e.what(), hint);
    }
  };
  if (orientation)
    o.orientation = word([&] { return chart::ParseOrientation(*orientation); },
                         "--orientation takes vertical (lenses from the top of the sheet to the bottom) or horizontal "
                         "(lenses across it).");
  if (compress)
    o.compression = word([&] { return chart::ParseCompression(*compress); },
                         "--compress takes none, or deflate (smallest), lzw, packbits or g4 for a compressed TIFF.");
  if (chart_language)
    o.chart_language = word([&] { return chart::ParseChartLanguage(*chart_language); },
                            "--chart-language takes zh (Chinese, the default) or en (English).");
  o.drawn = o.texts;
  if (o.orientation == chart::Orientation::Horizontal) std::swap(o.drawn.width, o.drawn.height);
  SplitResolution(o);
  return o;
}

// ---------------------------------------------------------------------------------------------
// Messages a command-line user can act on: the window's text first, then what to change
// ---------------------------------------------------------------------------------------------

constexpr const char* kResolutionHint =
    "--dpi takes a whole number of dots per inch, such as 1200, or the horizontal and vertical ones joined by "
    "x, such as 2880x1440.";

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

// The strip height in micrometres, checked when the job is made; the window's 0.5 cm without it.
std::int64_t StripHeightOf(const Options& o) {
  if (!o.strip_height) return chart::kStripHeight;
  const std::string separator(1, chart::DecimalSeparator());
  const auto refuse = [&] {
    throw CommandError("--strip-height takes a height from 0" + separator + "2 to 5 cm, not '" + *o.strip_height + "'",
                       "Give the strip height in centimetres, such as 1 for lenses of 10 to 30 LPI.",
                       chart::Entry::StripHeight);
  };
  // The bounds are taken on the height as written: 0.19999 is below 0.2, though it rounds to 0.2.
  chart::Extended height = 0;
  if (!Parses([&] { height = chart::ParseDecimal(*o.strip_height); })) refuse();
  if (height < 0.2L || height > 5) refuse();
  return chart::ToFixedPoint(height);
}

bool DefaultStripHeight(const Options& o) { return StripHeightOf(o) == chart::kStripHeight; }

// The strip count without --strips, read as the strip count text, so a count past 32 bits is
// refused as the window refuses one.
std::string DefaultStripCount(const Options& o) { return chart::StripCountFromHeight(o.drawn.height, StripHeightOf(o)); }

// Strips of another height lie whole on the page as far as the strip pitch, rounded to whole rows,
// lets them: where rounding up would take the last strips asked below the paper, fewer are asked.
// A height the geometry cannot work with is left to the job, which refuses it in its turn.
void FitStripCount(Options& o, std::int32_t along) {
  if (o.strips || DefaultStripHeight(o) || along <= 0) return;
  std::optional<std::int64_t> whole;
  std::int32_t asked = 0;
  if (!Parses([&] {
        whole = chart::StripsWholeOnPage(chart::ToFixedPoint(chart::ParseDecimal(o.drawn.height)), along,
                                         StripHeightOf(o));
        asked = chart::ParseInteger(o.drawn.strips);
      }))
    return;
  if (whole && *whole < asked) o.drawn.strips = std::to_string(*whole);
}

// The strip count taken from the height does not read: the error tells why.
std::string HeightHint(const chart::ConversionError& e, const Options& o) {
  const std::string& h = o.drawn.height;
  const std::string option = HeightOption(o);
  switch (e.kind()) {
    case chart::ConversionError::Kind::HeightNotWhole:
      return option + " " + h + " is not a whole number of centimetres: give --strips (two strips per centimetre).";
    case chart::ConversionError::Kind::HeightNotInDigits:
      return "The strip count is read from " + option + " as a whole number written in digits: write it so, or "
             "give --strips.";
    case chart::ConversionError::Kind::NotANumber: break;
  }
  // The height gave a count, o.drawn.strips, that the strip count cannot hold.
  const std::string& count = o.drawn.strips;
  if (!DefaultStripHeight(o))
    return option + " " + h + " holds " + count + " strips of --strip-height " + *o.strip_height +
           ", more than a chart can count (2147483647 at most): give --strips.";
  return option + " " + h + " gives " + count + " strips (two per centimetre), more than a chart can count "
         "(2147483647 at most): give --strips.";
}

// What the entry the conversion error names takes.
std::string ConversionHint(const chart::ConversionError& e, const Options& o) {
  const std::string separator(1, chart::DecimalSeparator());
  const auto centimetres = [&](const std::string& option) {
    return option == "--width" ? "--width takes the paper width in centimetres, such as 21 or 29" + separator + "7."
                               : "--height takes the paper height in centimetres, such as 29.";
  };
  switch (e.entry()) {
    case chart::Entry::Width: return centimetres(WidthOption(o));
    case chart::Entry::Height: return centimetres(HeightOption(o));
    case chart::Entry::Dpi:
      return o.texts.dpi.find_first_of("xX") == std::string::npos
                 ? "--dpi takes a whole number of dots per inch, such as 1200."
                 : kResolutionHint;
    case chart::Entry::Lpi: return "--lpi takes the centre LPI, such as 75 or 60" + separator + "5.";
    // Without --strips the count comes from the height.
    case chart::Entry::Strips:
      return o.strips ? "--strips takes a whole number of strips, such as 58." : HeightHint(e, o);
    case chart::Entry::Step: return "--step takes the LPI difference between strips, such as 0" + separator + "1.";
    default: break;
  }
  return "--view-lpi takes the LPI of the lens sheet to show, such as 75 or 60" + separator + "5.";
}

std::string MathHint(const chart::MathError& e, const Options& o) {
  const auto too_large = [](const std::string& option, const std::string& text) {
    return option + " " + text + " is too large: values must stay below about 9.2 x 10^14.";
  };
  const chart::ChartFieldTexts& t = o.drawn;
  switch (e.entry()) {
    case chart::Entry::Width: return too_large(WidthOption(o), t.width);
    case chart::Entry::Height: return too_large(HeightOption(o), t.height);
    case chart::Entry::Lpi: return too_large("--lpi", t.lpi);
    case chart::Entry::Step: return too_large("--step", t.step);
    default: break;
  }
  const std::string separator(1, chart::DecimalSeparator());
  if (e.kind() == chart::MathError::Kind::DivisionByZero)
    return WidthOption(o) + " and --lpi must not be 0 (the centre LPI is held to 0" + separator + "1, so an LPI below 0" +
           separator + "05 is 0).";
  if (o.dpi_read == 0) return "--dpi must not be 0: give the printer's physical resolution, such as 1200.";
  return "--lpi, --step and --strips reach strip LPIs too large to work with.";
}

// The option that named each of the job's files.
const char* OptionOf(OutputKind output) {
  switch (output) {
    case OutputKind::Chart: return "-o";
    case OutputKind::Pdf: return "--pdf";
    case OutputKind::Preview: return "--preview";
    case OutputKind::View: return "--view";
    case OutputKind::Report: break;
  }
  return "--report";
}

const std::string& PathOf(OutputKind output, const Options& o) {
  switch (output) {
    case OutputKind::Chart: return o.chart_path;
    case OutputKind::Pdf: return *o.pdf;
    case OutputKind::Preview: return *o.preview;
    case OutputKind::View: return *o.view;
    case OutputKind::Report: break;
  }
  return *o.report;
}

std::string JobHint(const JobError& e, const Options& o) {
  const std::string option = OptionOf(e.output());
  switch (e.kind()) {
    case JobError::Kind::CannotCreate: {
      const std::string& path = PathOf(e.output(), o);
      if (path.empty()) return option + " names no file.";
      // Told by the folder's links, not by its path: a folder deeper than a path can be is there.
      struct stat cwd;
      const bool gone = ::stat(".", &cwd) == 0 ? cwd.st_nlink == 0 : errno == ENOENT;
      if (path[0] != '/' && gone)
        return "The current folder no longer exists: change to a folder or give an absolute path.";
      return option + " must name a file in a folder that can be written to.";
    }
    case JobError::Kind::OpenDescriptor: return option + " must name a file of its own, or - for standard output.";
    case JobError::Kind::NotReplaceable:
      return option + " must name a file this user may replace: give another name, or remove what is there first "
                      "where its folder lets you.";
    case JobError::Kind::BothStandardOutput: return "Give one of them a file.";
    case JobError::Kind::SameFile: return "Give each output a file of its own.";
    case JobError::Kind::TerminalOutput:
      return option + " - writes a picture file to standard output: send it to a file or a program.";
    case JobError::Kind::IsStandardOutputFile: return "Give " + option + " - to write it to standard output.";
    case JobError::Kind::CompressedWithoutChart:
      return "Give -o FILE for the compressed TIFF as well, or leave out --compress: the PDF is always compressed.";
    case JobError::Kind::CompressedToStandardOutput:
      return "libtiff goes back in the file to finish it: give -o FILE, or leave out --compress.";
    case JobError::Kind::EmptyPicture:
      return "Leave out " + option + ", or give a paper of at least 1/40 inch each way.";
    case JobError::Kind::PictureTooLarge:
      return "Leave out " + option + ", or give a smaller paper: the picture shows it at 40 pixels per inch.";
    case JobError::Kind::PictureDoesNotFit: {
      const std::string picture =
          e.output() == OutputKind::View
              ? "The --view picture"
              : "The --preview picture of " + std::to_string(e.width) + " x " + std::to_string(e.height) + " pixels";
      return picture + " does not fit in the machine's free memory beside the page: leave it out or give a "
                       "smaller paper.";
    }
  }
  return "";
}

std::string FileHint(const chart::FileError& e) {
  switch (e.kind()) {
    case chart::FileError::Kind::NoPixels:
      return "--width, --height and --dpi give a page without pixels: the paper must be at least a pixel wide and "
             "high at a DPI above 0.";
    case chart::FileError::Kind::TiffTooLarge:
      return "Give --compress deflate to write it compressed, or lower --dpi or the paper size.";
    case chart::FileError::Kind::PdfTooLarge:
      return "Leave out --pdf, or lower --dpi or the paper size: PDF readers take pages of at most 200 inches a side.";
    case chart::FileError::Kind::TiffModule:
      return "Reinstall Pitchgrid, whose compressed charts need that module, or leave out --compress.";
    case chart::FileError::Kind::CannotReplace:
      return "The files that were there are as they were: let the folder take new files and renames (its "
             "permissions, append-only or immutable) and run the command again.";
    case chart::FileError::Kind::TiffSideTooLarge:
      return "Lower --dpi or the paper size: a TIFF file holds at most 4294967295 pixels a side.";
    case chart::FileError::Kind::BadResolution: return "Give --dpi a resolution the file can carry, such as 1200.";
    case chart::FileError::Kind::PictureSize: return "Leave out that picture, or give a smaller paper.";
    case chart::FileError::Kind::FolderRemoved:
      return "Nothing was written: run the command again with its files in a folder that stays.";
    case chart::FileError::Kind::PathChanged:
      return "The files that were there are as they were: see what took the name, and run the command again.";
    default: return "";
  }
}

std::string ChartHint(const chart::ChartError& e, const Options& o) {
  switch (e.kind()) {
    case chart::ChartError::Kind::ViewLpi:
      return "--view-lpi must be a positive LPI whose lenses are at least a pixel wide at the chart's DPI and no wider than the page.";
    case chart::ChartError::Kind::NoLinePattern:
      return WidthOption(o) + " and --lpi must both be positive, and the width in centimetres times the LPI below "
             "100000.";
    case chart::ChartError::Kind::PatternTooCoarse:
      return WidthOption(o) + " times --lpi is too small for a line pattern: give a larger paper or LPI.";
    case chart::ChartError::Kind::TextTooLarge:
      return "Lower --dpi: the chart text is a tenth of the DPI in points, and the font engine draws text only so "
             "large.";
    case chart::ChartError::Kind::StripLpi:
      return "--lpi, --step and --strips reach a strip LPI of 0 or below: lower --step or --strips, or raise --lpi.";
    case chart::ChartError::Kind::FontUnreadable:
      return "Reinstall the package that holds the font file, or remove the damaged file.";
    case chart::ChartError::Kind::FontConfiguration:
      return "Remove it or put a regular file in its place: fontconfig reads every file of its configuration, "
             "font folders and caches.";
    case chart::ChartError::Kind::FontMissing:
      return "Install it, or another font with those characters, then check that fc-list :lang=zh lists it.";
    case chart::ChartError::Kind::ViewTooLarge:
      return "Leave out --view, or give a smaller paper: the view shows it at 40 pixels per inch.";
    case chart::ChartError::Kind::FontEngine:
      return "Lower --dpi, or reinstall the package of the font that fc-match :lang=zh names.";
    case chart::ChartError::Kind::SourceDate:
      return "Set SOURCE_DATE_EPOCH to the seconds since 1970-01-01 00:00 UTC of the chart's day, such as "
             "1797120000, or unset it.";
    case chart::ChartError::Kind::BadDpi: return "--dpi must be above 0: give the printer's physical resolution.";
    case chart::ChartError::Kind::StripHeight:
      return "--strip-height takes a height from 0" + std::string(1, chart::DecimalSeparator()) + "2 to 5 cm.";
    default: return "";
  }
}

// The hint of a refusal whose kind has none of its own: nothing moved, so the run can be tried again.
constexpr const char* kNothingChanged =
    "The files that were there are as they were: run the command again once that is mended.";

std::string KindHint(const std::exception& e, const Options& o) {
  if (const auto* refusal = dynamic_cast<const CommandError*>(&e)) return refusal->Hint();
  if (const auto* usage = dynamic_cast<const UsageError*>(&e)) return usage->Hint();
  if (const auto* job = dynamic_cast<const JobError*>(&e)) return JobHint(*job, o);
  if (const auto* write = dynamic_cast<const chart::WriteError*>(&e))
    return write->File().empty() ? write->Cause() : write->File() + ": " + write->Cause();
  if (const auto* conversion = dynamic_cast<const chart::ConversionError*>(&e)) return ConversionHint(*conversion, o);
  if (const auto* math = dynamic_cast<const chart::MathError*>(&e)) return MathHint(*math, o);
  if (dynamic_cast<const chart::ResourceError*>(&e)) return kMemoryHint;
  if (const auto* file = dynamic_cast<const chart::FileError*>(&e)) return FileHint(*file);
  if (const auto* chart = dynamic_cast<const chart::ChartError*>(&e)) return ChartHint(*chart, o);
  return "";
}

std::string HintFor(const std::exception& e, const Options& o) {
  const std::string hint = KindHint(e, o);
  return hint.empty() ? kNothingChanged : hint;
}

// The window derives the strip count from a whole height; here it is derived once the paper
// size has been read, so errors come in the window's order. The resolution along the lenses is
// read once the DPI (across them) has been.
chart::ChartParameters ReadEntries(Options& o) {
  chart::ChartParameters p;
  chart::ReadPaperSize(o.drawn, p);
  o.drawn.strips = o.strips ? *o.strips : chart::ReadEntry(chart::Entry::Strips, [&] { return DefaultStripCount(o); });
  chart::ReadDpi(o.drawn, p);
  o.dpi_read = p.Dpi;
  if (o.broken_resolution)
    throw CommandError("'" + o.texts.dpi + "' is not a resolution: give two DPIs joined by one x", kResolutionHint,
                       chart::Entry::Dpi);
  if (o.along_text) {
    o.along_dpi = chart::ReadEntry(chart::Entry::Dpi, [&] { return chart::ParseInteger(*o.along_text); });
    if (p.Dpi <= 0 || o.along_dpi <= 0)
      throw CommandError("'" + o.texts.dpi + "' is not a resolution: both DPIs must be above 0", kResolutionHint,
                         chart::Entry::Dpi);
  }
  FitStripCount(o, o.along_text ? o.along_dpi : p.Dpi);
  chart::ReadPattern(o.drawn, p);
  o.read = p;
  return p;
}

std::string DerivedStripCount(Options o) {
  o.strips.reset();
  o.drawn.strips = DefaultStripCount(o);
  std::int32_t along = 0;
  Parses([&] { along = chart::ParseInteger(o.along_text ? *o.along_text : o.drawn.dpi); });
  FitStripCount(o, along);
  return o.drawn.strips;
}

}  // namespace app

namespace app {
namespace {

// The option that gives an entry.
std::string OptionOfEntry(chart::Entry entry, const Options& o) {
  switch (entry) {
    case chart::Entry::Width: return WidthOption(o);
    case chart::Entry::Height: return HeightOption(o);
    case chart::Entry::Dpi: return "--dpi";
    case chart::Entry::Lpi: return "--lpi";
    // Without --strips the count comes from the height.
    case chart::Entry::Strips: return o.strips ? "--strips" : HeightOption(o);
    case chart::Entry::Step: return "--step";
    case chart::Entry::StripHeight: return "--strip-height";
    case chart::Entry::ViewLpi: return "--view-lpi";
    case chart::Entry::None: break;
  }
  return "";
}

// Of the paper width and the centre LPI, which a line pattern is made of, the one that is 0 or
// below; the width where both are positive (their product is then too large or too small).
chart::Entry PatternEntry(const Options& o) {
  return o.read && o.read->PaperWidth > 0 && o.read->CentreLpi <= 0 ? chart::Entry::Lpi : chart::Entry::Width;
}

// Of the paper's sides and the DPI, the one that leaves the page without pixels: a DPI of 0 or
// below, else the side that gives fewer pixels.
chart::Entry NoPixelsEntry(const Options& o) {
  if (!o.read || o.read->Dpi <= 0 || (o.along_text && o.along_dpi <= 0)) return chart::Entry::Dpi;
  const auto pixels = [](std::int64_t side, std::int32_t dpi) { return static_cast<long double>(side) * dpi; };
  const std::int32_t along = o.along_dpi > 0 ? o.along_dpi : o.read->Dpi;
  return pixels(o.read->PaperHeight, along) < pixels(o.read->PaperWidth, o.read->Dpi) ? chart::Entry::Height
                                                                                       : chart::Entry::Width;
}

// The entry of an error that no one entry's number raised: the one whose value caused it, where
// the values tell; else the first its hint tells to change.
chart::Entry EntryOfKind(const std::exception& e, const Options& o) {
  if (const auto* math = dynamic_cast<const chart::MathError*>(&e)) {
    if (math->kind() == chart::MathError::Kind::DivisionByZero) return PatternEntry(o);
    return o.dpi_read == 0 ? chart::Entry::Dpi : chart::Entry::Lpi;
  }
  if (const auto* file = dynamic_cast<const chart::FileError*>(&e))
    return file->kind() == chart::FileError::Kind::NoPixels ? NoPixelsEntry(o) : chart::Entry::None;
  if (const auto* chart = dynamic_cast<const chart::ChartError*>(&e)) {
    switch (chart->kind()) {
      case chart::ChartError::Kind::NoLinePattern: return PatternEntry(o);
      case chart::ChartError::Kind::PatternTooCoarse: return chart::Entry::Width;
      case chart::ChartError::Kind::TextTooLarge:
      case chart::ChartError::Kind::BadDpi: return chart::Entry::Dpi;
      case chart::ChartError::Kind::StripLpi: return chart::Entry::Lpi;
      case chart::ChartError::Kind::StripHeight: return chart::Entry::StripHeight;
      case chart::ChartError::Kind::ViewLpi: return chart::Entry::ViewLpi;
      default: break;
    }
  }
  return chart::Entry::None;
}

}  // namespace

std::string EntryOptionFor(const std::exception& e, const Options& o) {
  const auto* tagged = dynamic_cast<const chart::EntryTag*>(&e);
  if (tagged && tagged->entry() != chart::Entry::None) return OptionOfEntry(tagged->entry(), o);
  if (const auto* file = dynamic_cast<const chart::FileError*>(&e))
    if (file->kind() == chart::FileError::Kind::TiffTooLarge) return "--compress";
  return OptionOfEntry(EntryOfKind(e, o), o);
}

}  // namespace app
