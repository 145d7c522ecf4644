// The command's options and the messages that go with its errors, free of Qt and of the job's
// running, so that the argument parsing can be fuzzed on its own.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "files/chart_file.h"
#include "job/chart_job.h"
#include "parameters/chart_parameters.h"
#include "parameters/errors.h"

namespace CLI {
class App;
}

namespace app {

// Arguments that do not parse as the command's options, with the line that tells what to do.
class UsageError : public std::runtime_error {
public:
  UsageError(const std::string& message, std::string hint) : std::runtime_error(message), hint_(std::move(hint)) {}
  const std::string& Hint() const { return hint_; }

private:
  std::string hint_;
};

// A refusal of the command's own, with the line that tells what to do about it, and the entry it
// concerns where it concerns one.
class CommandError : public std::runtime_error, public chart::EntryTag {
public:
  CommandError(const std::string& message, std::string hint, chart::Entry entry = chart::Entry::None)
      : std::runtime_error(message), hint_(std::move(hint)) {
    SetEntry(entry);
  }
  const std::string& Hint() const { return hint_; }

private:
  std::string hint_;
};

struct Options {
  chart::ChartFieldTexts texts;  // as given
  chart::ChartFieldTexts drawn;  // as the chart is drawn: for a horizontal chart, width and height swapped
  chart::Orientation orientation = chart::Orientation::Vertical;
  chart::Compression compression = chart::Compression::None;
  std::optional<chart::ChartLanguage> chart_language;  // --chart-language, where given
  std::optional<std::string> strips, output, pdf, preview, report, view, view_lpi, strip_height;
  bool help = false, version = false, caption = false, label_every_strip = false, preview_grey = false;
  std::int32_t dpi_read = 0;  // the DPI as soon as its text parsed, 0 before
  // The entries once all have been read, so that an error no one entry raised is shown beside the
  // entry whose value caused it.
  std::optional<chart::ChartParameters> read;
  // --dpi HxV: the text of the resolution along the lenses (drawn.dpi holds the one across them),
  // and its value once read; none and 0 for one DPI both ways.
  std::optional<std::string> along_text;
  std::int32_t along_dpi = 0;
  bool broken_resolution = false;  // --dpi has an x but not two numbers round one
  std::string chart_path;     // -o, or the proposed name
  std::string help_text;      // made from the option definitions, so it lists exactly the options there are
};

constexpr const char* kMemoryHint =
    "The machine has not enough free memory for a chart of this size: lower --dpi or the paper size.";

// A command built on the chart's options, as pitchgrid-render and pitchgrid-read are: its name,
// usage and purpose for the help, whether it writes the chart's files (-o, --compress, --preview,
// --report, --view and their forms), and its own options, defined after the chart's.
struct CommandLine {
  std::string name = "pitchgrid-render";
  std::string usage = "[options]";
  std::string description = "Makes a lenticular pitch test chart and saves it as an uncompressed one-bit TIFF.";
  std::string footer =
      "Options take their value as --opt value or --opt=value. Every file is replaced whole or\n"
      "not at all. Exit status: 0 done (every file in its place, even where the summary could not\n"
      "be printed), 1 error (nothing written), 128 + N stopped by signal N.";
  bool writes_files = true;
  std::function<void(CLI::App&)> own_options;
};

// The options from the command's arguments; throws UsageError, or CommandError for an orientation
// or compression the engine does not know.
Options ParseArguments(int argc, char** argv, const CommandLine& command = {});

// The entries as the window reads them, the strip count derived once the paper size has been.
chart::ChartParameters ReadEntries(Options& o);

// The strip count the job takes where none is given: from the height and the strip height, fitted
// to the page where the DPI reads. Throws the engine's error where the height gives none.
std::string DerivedStripCount(Options o);

// The line after an error's message that tells what to change; empty where there is none.
std::string HintFor(const std::exception& e, const Options& o);

// The option of the entry an error concerns, for a front end that shows the error beside that
// entry: from the entry the error carries, else from its kind; "" where it concerns none.
std::string EntryOptionFor(const std::exception& e, const Options& o);

// The strip height in micrometres from --strip-height; throws CommandError for one out of range.
std::int64_t StripHeightOf(const Options& o);

// The option that named each of the job's files.
const char* OptionOf(chart::OutputKind output);

bool Horizontal(const Options& o);

}  // namespace app
