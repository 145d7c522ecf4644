// The command's options (CLI11) and the hints after its errors: what a command-line user can act on.
#include "render_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/chart_layout.h"
#include "files/atomic_file.h"
#include "files/compressed_file.h"
#include "files/turned_rows.h"
#include "core/errors.h"
#include "parameters/number_text.h"
#include "version.h"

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
  // Option descriptions start at column 19 of the help.
  explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) { column_width(19); }
  // The usage line is the command's own text after its name, not one CLI11 builds from the
  // options.
  std::string make_usage(const CLI::App*, std::string name) const override {
    return "Usage: " + name + " " + usage_ + "\n";
  }
  // The description is followed by a blank line, and the footer below is preceded by one, so the
  // three parts stand apart.
  std::string make_description(const CLI::App* app) const override { return app->get_description() + "\n\n"; }
  // Each group's title is dropped and its options are printed in the order they were added, so
  // positional and named options run together under no heading.
  std::string make_group(std::string, bool is_positional, std::vector<const CLI::Option*> options) const override {
    std::string out;
    for (const CLI::Option* option : options) out += make_option(option, is_positional);
    return out;
  }
  std::string make_footer(const CLI::App* app) const override { return "\n" + app->get_footer() + "\n"; }
  // Builds usage, description, options and footer in that order; the mode only reaches
  // make_groups.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    return make_usage(app, name) + make_description(app) + make_groups(app, mode) + make_footer(app);
  }

private:
  std::string usage_;
};

// An argument's option name, as the user wrote it: "--width" of "--width=3", "-x" of "-xyz".
std::string OptionNameOf(const std::string& argument) {
  // "--width=3" gives "--width"; a long option without "=" is returned whole, since find then
  // gives npos.
  if (argument.rfind("--", 0) == 0) return argument.substr(0, argument.find('='));
  // Any other argument keeps its first two characters, so bundled short flags are named by the
  // first one.
  return argument.substr(0, 2);
}

// A lone "-", the name of standard output, is not taken for an option.
bool LooksLikeOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// A lens view's name says the picture it is written as: .png for its views in rows, .gif for an
// animation, in any case; standard output takes the panels.
std::optional<chart::LensViewForm> LensViewFormOf(const std::string& path) {
  // Standard output takes the views in rows, whatever else the name says.
  if (path == chart::kStandardOutput) return chart::LensViewForm::Sheet;
  if (path.size() < 4) return std::nullopt;
  std::string end = path.substr(path.size() - 4);
  // The ending is lowered byte by byte through unsigned char, so "OUT.PNG" matches ".png" and a
  // byte above 127 never reaches tolower as a negative value.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (end == ".png") return chart::LensViewForm::Sheet;
  if (end == ".gif") return chart::LensViewForm::Frames;
  return std::nullopt;
}

// Collects every entry as text, not as numbers; the numbers are read later by the engine. Only the
// orientation, compression, chart language and view form become values here. Each of their
// refusals becomes a CommandError whose hint names the option.
Options ParseArguments(int argc, char** argv, const CommandLine& command) {
  Options o;
  // Set before parsing, so it stays when --step is absent and is replaced by the given text
  // otherwise.
  o.texts.step = chart::DefaultStepText();  // 0.1 as the locale writes it
  std::optional<std::string> width, height, dpi, lpi, step, orientation, compress, chart_language;

  // Arguments are bytes: CLI11 keeps each as given, so a file name that is not valid text in the
  // locale keeps its exact bytes.
  CLI::App app(command.description, command.name);
  app.formatter(std::make_shared<HelpFormatter>(command.usage));
  // Called with no argument, it removes CLI11's own help flag.
  app.set_help_flag();  // -h is defined with the others, so the help lists it in its place
  // Without this, CLI11 would refuse unknown options and extra arguments with its own message.
  // Here they are kept in remaining() and told below.
  app.allow_extras();   // unknown options and stray arguments get the command's own messages
  app.footer(command.footer);
  const auto value = [&](const std::string& name, std::optional<std::string>& target, const std::string& text,
                         const std::string& description) {
    // TakeLast: "--width 21 --width 30" gives 30, with no error for the repeat.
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
  // With writes_files false these options are not defined at all: o.output and the others stay
  // empty, and any of them given is refused as an unknown option.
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
  // The caller's own options come after the chart's and before -h and --version, which the help
  // lists last.
  if (command.own_options) command.own_options(app);
  app.add_flag("-h,--help", o.help, "show this text");
  app.add_flag("--version", o.version, "show the version");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch&) {
    // A value is taken from the next argument whatever it looks like, so only an option at the
    // end can lack one.
    const std::string option = OptionNameOf(argv[argc - 1]);
    // Only the last argument is looked at: "--width" at the end gives "Missing value after
    // '--width'".
    throw UsageError("Missing value after '" + option + "'",
                     "Give " + option + " its value right after it, as --help shows.");
  } catch (const CLI::ParseError& e) {
    // Any other CLI11 refusal keeps CLI11's text as the message.
    throw UsageError(e.what(), "See --help for the options and the values they take.");
  }
  // Unknown options come first, as they are likeliest the mistake; after "--" every argument is
  // a stray one.
  const std::vector<std::string> extras = app.remaining();
  std::optional<std::string> stray;
  bool options_ended = false;
  for (const std::string& extra : extras) {
    // Only the first "--" ends the options; a second one is a stray argument.
    if (!options_ended && extra == "--") {
      options_ended = true;
      continue;
    }
    // An unknown option throws at once, even after a stray was seen: "a.tiff --bad" is told as
    // "Unknown option --bad".
    if (!options_ended && LooksLikeOption(extra))
      throw UsageError("Unknown option " + OptionNameOf(extra),
                       "Leave it out, or give one of the options --help lists.");
    // Only the first stray is kept. It is told once the whole list is known to hold no unknown
    // option.
    if (!stray) stray = extra;
  }
  if (stray)
    throw UsageError("Unexpected argument '" + *stray + "'",
                     "Every value follows its option, as in --width 21; --help lists the options.");

  // The help text is built only when asked, after every option, the caller's included, has been
  // added.
  if (o.help) o.help_text = app.help();
  // Each given text replaces the one in o.texts. An absent option leaves the text already there:
  // the default step set above, or whatever Options starts with.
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
    // Only a ChartError is turned into a CommandError carrying the option's hint; any other
    // exception passes through unchanged.
    try {
      return parse();
    } catch (const chart::ChartError& e) {
      throw CommandError(e.what(), hint);
    }
  };
  // The orientation is left at the default Options starts with when the option is absent; the
  // compression and chart language below are handled the same way.
  if (orientation)
    o.orientation = word([&] { return chart::ParseOrientation(*orientation); },
                         "--orientation takes vertical (lenses from the top of the sheet to the bottom) or horizontal "
                         "(lenses across it).");
  if (compress)
    o.compression = word([&] { return chart::ParseCompression(*compress); },
                         "--compress takes none, or deflate (smallest), lzw, packbits or g4 for a compressed TIFF.");
  if (chart_language)
    o.language = word([&] { return chart::ParseChartLanguage(*chart_language); },
                            "--chart-language takes zh (Chinese, the default) or en (English).");
  if (o.view) {
    // Decided by the name's ending alone, before anything is written.
    const std::optional<chart::LensViewForm> form = LensViewFormOf(*o.view);
    if (!form)
      throw CommandError("--view writes a PNG or GIF picture, not '" + *o.view + "'",
                         "Give --view a name that ends in .png (the views in rows) or .gif (an animation).");
    o.view_form = *form;
  }
  // Set for every parse, --help and --version included.
  o.program_version = PITCHGRID_VERSION;
  return o;
}

// ---------------------------------------------------------------------------------------------
// Messages a command-line user can act on: the window's text first, then what to change
// ---------------------------------------------------------------------------------------------

constexpr const char* kResolutionHint =
    "--dpi takes a whole number of dots per inch, such as 1200, or the horizontal and vertical ones joined by "
    "x, such as 2880x1440.";

using chart::Horizontal;

// The options the drawn chart's width and height come from: for lenses across the sheet, the
// sheet's height is the chart's width.
std::string WidthOption(const Request& o) { return Horizontal(o) ? "--height" : "--width"; }
// With lenses across the sheet, the drawn chart's height comes from --width.
std::string HeightOption(const Request& o) { return Horizontal(o) ? "--width" : "--height"; }

// True when the strip height in use equals the engine's default, whether or not --strip-height was
// given.
bool DefaultStripHeight(const Request& o) { return chart::StripHeightOf(o) == chart::kStripHeight; }

// The option that gives a field of the request.
std::string OptionOfField(chart::RequestField field) {
  // Maps a request field to its option name; None gives empty text.
  switch (field) {
    case chart::RequestField::Width: return "--width";
    case chart::RequestField::Height: return "--height";
    case chart::RequestField::Dpi: return "--dpi";
    case chart::RequestField::Lpi: return "--lpi";
    case chart::RequestField::Strips: return "--strips";
    case chart::RequestField::Step: return "--step";
    case chart::RequestField::StripHeight: return "--strip-height";
    case chart::RequestField::ViewLpi: return "--view-lpi";
    case chart::RequestField::Compression: return "--compress";
    case chart::RequestField::None: break;
  }
  return "";
}

// The text the field was given.
std::string TextOfField(chart::RequestField field, const Request& o) {
  // Returns the text as it was given. Options held as optional strings give empty text where not
  // given, and Compression and None give empty text too.
  switch (field) {
    case chart::RequestField::Width: return o.texts.width;
    case chart::RequestField::Height: return o.texts.height;
    case chart::RequestField::Dpi: return o.texts.dpi;
    case chart::RequestField::Lpi: return o.texts.lpi;
    case chart::RequestField::Strips: return o.strips.value_or("");
    case chart::RequestField::Step: return o.texts.step;
    case chart::RequestField::StripHeight: return o.strip_height.value_or("");
    case chart::RequestField::ViewLpi: return o.view_lpi.value_or("");
    default: break;
  }
  return "";
}

// The strip count taken from the height does not read: the error tells why.
std::string HeightHint(const chart::ConversionError& e, const Request& o) {
  // Reads the height text from o.drawn and names the option it came from through HeightOption, so
  // the option named follows the orientation.
  const std::string& h = o.drawn.height;
  const std::string option = HeightOption(o);
  switch (e.kind()) {
    // For example, "--height 29.5 is not a whole number of centimetres: give --strips (two strips
    // per centimetre)."
    case chart::ConversionError::Kind::HeightNotWhole:
      return option + " " + h + " is not a whole number of centimetres: give --strips (two strips per centimetre).";
    case chart::ConversionError::Kind::HeightNotInDigits:
      return "The strip count is read from " + option + " as a whole number written in digits: write it so, or "
             "give --strips.";
    // A count that did read but is too large is told after the switch, with the count from
    // o.drawn.strips.
    case chart::ConversionError::Kind::NotANumber: break;
  }
  // The height gave a count, o.drawn.strips, that the strip count cannot hold.
  const std::string& count = o.drawn.strips;
  // The text chosen depends on the strip height. With a height other than the default, the count
  // is of strips of that height; with the default, it is two per centimetre.
  if (!DefaultStripHeight(o))
    return option + " " + h + " holds " + count + " strips of --strip-height " + *o.strip_height +
           ", more than a chart can count (2147483647 at most): give --strips.";
  return option + " " + h + " gives " + count + " strips (two per centimetre), more than a chart can count "
         "(2147483647 at most): give --strips.";
}

// What the field the conversion error names takes.
std::string ConversionHint(const chart::ConversionError& e, const Request& o) {
  // Examples are written with the locale's separator, so in a comma locale the width example reads
  // "29,7".
  const std::string separator(1, chart::DecimalSeparator());
  const chart::ErrorAdvice advice = chart::AdviceFor(e, o);
  // A strip count that was to come from the height is told by HeightHint, before the field is
  // looked at.
  if (advice.advice == chart::Advice::StripsFromHeight) return HeightHint(e, o);
  switch (advice.field) {
    case chart::RequestField::Width: return "--width takes the paper width in centimetres, such as 21 or 29" + separator + "7.";
    case chart::RequestField::Height: return "--height takes the paper height in centimetres, such as 29.";
    case chart::RequestField::Dpi:
      // Text that holds an x or X was meant as two resolutions and gets the hint for that form:
      // "2880x" gets the HxV hint, "2880y1440" the whole-number one.
      return o.texts.dpi.find_first_of("xX") == std::string::npos
                 ? "--dpi takes a whole number of dots per inch, such as 1200."
                 : kResolutionHint;
    case chart::RequestField::Lpi: return "--lpi takes the centre LPI, such as 75 or 60" + separator + "5.";
    case chart::RequestField::Strips: return "--strips takes a whole number of strips, such as 58.";
    case chart::RequestField::Step: return "--step takes the LPI difference between strips, such as 0" + separator + "1.";
    default: break;
  }
  // Any other field ends here with the --view-lpi hint.
  return "--view-lpi takes the LPI of the lens sheet to show, such as 75 or 60" + separator + "5.";
}

// Picks the hint from the engine's advice for the error: too large, not zero, or else strip LPIs
// out of reach.
std::string MathHint(const chart::MathError& e, const Request& o) {
  const chart::ErrorAdvice advice = chart::AdviceFor(e, o);
  const std::string separator(1, chart::DecimalSeparator());
  switch (advice.advice) {
    case chart::Advice::TooLarge:
      // Names the field's option and echoes the exact text given for it, so the user sees which
      // entry is too large.
      return OptionOfField(advice.field) + " " + TextOfField(advice.field, o) +
             " is too large: values must stay below about 9.2 x 10^14.";
    case chart::Advice::NotZero:
      if (advice.field == chart::RequestField::Dpi)
        return "--dpi must not be 0: give the printer's physical resolution, such as 1200.";
      // Any field other than --dpi is told as the width's option, chosen by orientation, together
      // with --lpi.
      return WidthOption(o) + " and --lpi must not be 0 (the centre LPI is held to 0" + separator +
             "1, so an LPI below 0" + separator + "05 is 0).";
    default: break;
  }
  // Every other advice ends here.
  return "--lpi, --step and --strips reach strip LPIs too large to work with.";
}

// Returns the path of the output the error names. For the PDF, preview, view and report it
// dereferences the optional, so it must only be called for an output that was asked for.
const std::string& PathOf(OutputKind output, const Request& o) {
  switch (output) {
    case OutputKind::Chart: return o.chart_path;
    case OutputKind::Pdf: return *o.pdf;
    case OutputKind::Preview: return *o.preview;
    case OutputKind::View: return *o.view;
    case OutputKind::Report: break;
  }
  return *o.report;
}

std::string JobHint(const JobError& e, const Request& o) {
  // The option that named the failing output, used in most of the hints below.
  const std::string option = chart::OutputOption(e.output());
  switch (e.kind()) {
    case JobError::Kind::CannotCreate: {
      const std::string& path = PathOf(e.output(), o);
      // An empty path gets its own hint before the folder test reads its first character.
      if (path.empty()) return option + " names no file.";
      // Told by the folder's links, not by its path: a folder deeper than a path can be is there.
      struct stat cwd;
      // If stat succeeds, a link count of 0 means the folder was removed while the command ran in
      // it; if stat fails, ENOENT says the same.
      const bool gone = ::stat(".", &cwd) == 0 ? cwd.st_nlink == 0 : errno == ENOENT;
      // Only a relative path depends on the current folder; an absolute one gets the general hint.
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
    // The --view picture is told without a size; the preview is told with its width and height,
    // taken from the error.
    case JobError::Kind::PictureDoesNotFit: {
      const std::string picture =
          e.output() == OutputKind::View
              ? "The --view picture"
              : "The --preview picture of " + std::to_string(e.width) + " x " + std::to_string(e.height) + " pixels";
      return picture + " does not fit in the machine's free memory beside the page: leave it out or give a "
                       "smaller paper.";
    }
  }
  // A kind the switch does not return for gives empty text, which HintFor turns into
  // kNothingChanged.
  return "";
}

// Gives file refusals a hint by kind; the default gives empty text, so HintFor's kNothingChanged
// stands for the rest.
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

// Gives chart refusals a hint by kind; kinds without a case get empty text and so HintFor's
// kNothingChanged.
std::string ChartHint(const chart::ChartError& e, const Request& o) {
  switch (e.kind()) {
    case chart::ChartError::Kind::ViewLpi:
      return "--view-lpi must be a positive LPI whose lenses are at least a pixel wide at the chart's DPI and no wider than the page.";
    case chart::ChartError::Kind::NoLinePattern:
      // WidthOption follows the orientation, so with lenses across the sheet this hint names
      // --height.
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
      // Written with the locale's separator, "0,2" in a comma locale, as the entry itself would
      // be.
      return "--strip-height takes a height from 0" + std::string(1, chart::DecimalSeparator()) + "2 to 5 cm.";
    default: return "";
  }
}

// Both resolution kinds, and any kind outside the switch, fall to the --dpi hint.
std::string RequestHint(const chart::RequestError& e) {
  switch (e.kind()) {
    case chart::RequestError::Kind::ViewLpiWithoutView: return "Give --view FILE.png as well, or leave out --view-lpi.";
    case chart::RequestError::Kind::GreyWithoutPreview:
      return "Give --preview FILE.png as well, or leave out --preview-grey.";
    case chart::RequestError::Kind::StripHeight:
      return "Give the strip height in centimetres, such as 1 for lenses of 10 to 30 LPI.";
    case chart::RequestError::Kind::NotAResolution:
    case chart::RequestError::Kind::ResolutionNotPositive: break;
  }
  return kResolutionHint;
}

// The hint of a refusal whose kind has none of its own: nothing moved, so the run can be tried again.
constexpr const char* kNothingChanged =
    "The files that were there are as they were: run the command again once that is mended.";

// The exception's type picks the hint, tried in this order, and the first match decides; an
// exception of more than one of these types takes the earlier hint. CommandError and UsageError
// carry their hint with them.
std::string KindHint(const std::exception& e, const Request& o) {
  if (const auto* refusal = dynamic_cast<const CommandError*>(&e)) return refusal->Hint();
  if (const auto* request = dynamic_cast<const chart::RequestError*>(&e)) return RequestHint(*request);
  if (const auto* usage = dynamic_cast<const UsageError*>(&e)) return usage->Hint();
  if (const auto* job = dynamic_cast<const JobError*>(&e)) return JobHint(*job, o);
  if (const auto* write = dynamic_cast<const chart::WriteError*>(&e))
    return write->File().empty() ? write->Cause() : write->File() + ": " + write->Cause();
  if (const auto* conversion = dynamic_cast<const chart::ConversionError*>(&e)) return ConversionHint(*conversion, o);
  if (const auto* math = dynamic_cast<const chart::MathError*>(&e)) return MathHint(*math, o);
  // Any ResourceError gets the memory hint, whatever its message.
  if (dynamic_cast<const chart::ResourceError*>(&e)) return kMemoryHint;
  if (const auto* file = dynamic_cast<const chart::FileError*>(&e)) return FileHint(*file);
  if (const auto* chart = dynamic_cast<const chart::ChartError*>(&e)) return ChartHint(*chart, o);
  // Any other exception type gives empty text.
  return "";
}

std::string HintFor(const std::exception& e, const Request& o) {
  const std::string hint = KindHint(e, o);
  // Never empty: a refusal without a hint of its own is told that the old files are unchanged.
  return hint.empty() ? kNothingChanged : hint;
}

std::string MessageFor(const std::exception& e, const Request& o) {
  // Only request refusals get a message of the command's own; every other exception keeps its
  // what() text.
  const auto* request = dynamic_cast<const chart::RequestError*>(&e);
  if (!request) return e.what();
  const std::string separator(1, chart::DecimalSeparator());
  switch (request->kind()) {
    case chart::RequestError::Kind::ViewLpiWithoutView: return "--view-lpi is the lens of --view";
    case chart::RequestError::Kind::GreyWithoutPreview: return "--preview-grey is a form of --preview";
    case chart::RequestError::Kind::StripHeight:
      // Quotes the text given; without --strip-height the quotes are empty.
      return "--strip-height takes a height from 0" + separator + "2 to 5 cm, not '" + o.strip_height.value_or("") + "'";
    default: break;
  }
  // The resolution kinds keep the engine's message.
  return e.what();
}

// Returns the option whose entry the engine's advice points at, or empty text when it points at
// none.
std::string EntryOptionFor(const std::exception& e, const Request& o) {
  return OptionOfField(chart::AdviceFor(e, o).field);
}

}  // namespace app
