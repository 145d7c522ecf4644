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
#include "job/chart_request.h"
#include "job/request_advice.h"
#include "parameters/chart_parameters.h"
#include "core/errors.h"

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

// A refusal of the command's own, with the line that tells what to do about it.
class CommandError : public std::runtime_error {
public:
  CommandError(const std::string& message, std::string hint) : std::runtime_error(message), hint_(std::move(hint)) {}
  const std::string& Hint() const { return hint_; }

private:
  std::string hint_;
};

using Request = chart::ChartRequest;

// The command's arguments: the chart's request, or the help or the version asked for.
struct Options : Request {
  bool help = false, version = false;
  std::string help_text;  // made from the option definitions, so it lists exactly the options there are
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
// or compression the engine does not know or a lens view named as no picture.
Options ParseArguments(int argc, char** argv, const CommandLine& command = {});

// The error's message as the command says it: the request's refusals name the options.
std::string MessageFor(const std::exception& e, const Request& o);

// The line after an error's message that tells what to change, in the command's options.
std::string HintFor(const std::exception& e, const Request& o);

// The option of the field an error concerns (chart::AdviceFor); "" where it concerns none.
std::string EntryOptionFor(const std::exception& e, const Request& o);

}  // namespace app
