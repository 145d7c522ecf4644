// pitchgrid-render: makes a pitch test chart without the window, for scripts and print shops.
// The entries are read with exactly the window's rules and errors; the chart job checks every
// file before the work and replaces each whole or not at all.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_file.h"
#include "files/chart_file.h"
#include "files/compressed_file.h"
#include "files/ending_signals.h"
#include "files/turned_rows.h"
#include "drawing/chart_layout.h"
#include "job/chart_job.h"
#include "parameters/chart_parameters.h"
#include "parameters/errors.h"
#include "parameters/number_text.h"
#include "render_options.h"
#include "version.h"

namespace {

using app::CommandError;
using app::Horizontal;
using app::Options;
using app::OptionOf;
using app::ReadEntries;
using app::StripHeightOf;
using chart::JobOutput;

// ---------------------------------------------------------------------------------------------
// Signals: the temporary files go, the old files stay
// ---------------------------------------------------------------------------------------------

volatile sig_atomic_t g_clear_line = 0;  // a progress bar is on the terminal
bool g_standard_output_closed = false;   // the command was started with standard output closed

void OnSignal(int signal) {
  chart::RemoveTemporaryFiles();
  static const char kClear[] = "\r\033[K";
  static const char kMessage[] = "Interrupted\n";
  if (g_clear_line) (void)!::write(STDERR_FILENO, kClear, sizeof kClear - 1);
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(128 + signal);
}

// A fault signal: the temporary files go, then the signal is raised again under the action it had
// before (the default, or a sanitizer's), so the program dies by it as it would have. It is held
// until this handler returns; a fault of the program itself simply happens again.
struct sigaction g_fault_actions[NSIG];

void OnFault(int signal) {
  chart::RemoveTemporaryFiles();
  ::sigaction(signal, &g_fault_actions[signal], nullptr);
  ::raise(signal);
}

// A standard descriptor left closed would be handed to the first file opened, and what goes to
// standard output would then land in it: each closed one is opened on /dev/null.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) g_standard_output_closed = true;
    ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
}

// What goes to standard output must get there: a write to a closed or full standard output is a
// write error like any other, never a job told done.
void WriteMessage(FILE* stream, const std::string& line) {
  const std::string name = stream == stdout ? chart::kStandardOutputName : "standard error";
  if (stream == stdout && g_standard_output_closed) throw chart::WriteError(std::strerror(EBADF), name);
  if (std::fputs(line.c_str(), stream) < 0 || std::fflush(stream) != 0)
    throw chart::WriteError(std::strerror(errno), name);
}

void HandleSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  for (int s : chart::EndingSignals()) ::sigaction(s, &action, nullptr);
  struct sigaction fault {};
  fault.sa_handler = OnFault;
  sigfillset(&fault.sa_mask);
  for (int s : chart::FaultSignals()) {
    // One ignored by whoever started the command stays ignored.
    if (::sigaction(s, nullptr, &g_fault_actions[s]) == 0 && g_fault_actions[s].sa_handler != SIG_IGN)
      ::sigaction(s, &fault, nullptr);
  }
  // A reader that goes away, or a file-size limit, is a write error like any other, so the
  // files are cleaned up and the cause is told.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

// ---------------------------------------------------------------------------------------------
// The run: options, the job, messages
// ---------------------------------------------------------------------------------------------

// A bar on the terminal, redrawn only when the percentage moves; the range goes out once every
// check has passed.
chart::JobProgress Progress(FILE* messages) {
  const bool bar = ::isatty(STDERR_FILENO);
  return [=, last = -1](chart::JobStage stage, int percent, const chart::JobSummary& so_far) mutable {
    switch (stage) {
      case chart::JobStage::Checked:
        // Strips that fall below the paper cannot be read: the range is of those on it.
        WriteMessage(messages, chart::RangeLabelText(so_far.range) + "\n");
        break;
      case chart::JobStage::Writing:
        if (!bar || percent == last) break;
        g_clear_line = 1;
        last = percent;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(percent * 40 / 100, '#').c_str(),
                     std::string(40 - percent * 40 / 100, ' ').c_str(), percent);
        break;
      case chart::JobStage::Written:
        if (g_clear_line) std::fputs("\r\033[K", stderr);
        g_clear_line = 0;
        break;
      case chart::JobStage::Committed:
        // The files have taken their places: the job is done, and a signal that came meanwhile
        // (held back until now) is let go rather than ending it.
        for (int s : chart::EndingSignals()) ::signal(s, SIG_IGN);
        break;
    }
  };
}

// The proposed name, which tells a chart for lenses across the sheet from the upright one.
std::string ProposedName(const Options& o, const chart::FileResolution& dpi) {
  std::string name = chart::ProposedFileName(o.texts.lpi, dpi, o.texts.width);
  if (Horizontal(o)) name.insert(name.size() - std::string(".tiff").size(), "-horizontal");
  return name;
}

// "1200", or "2880x1440" for a resolution per axis.
std::string ResolutionText(const chart::FileResolution& dpi) {
  return dpi.x == dpi.y ? std::to_string(dpi.x) : std::to_string(dpi.x) + "x" + std::to_string(dpi.y);
}

// SOURCE_DATE_EPOCH as seconds since 1970 in UTC: a whole number, within the years 0 to 9999 that
// a date of four digits can show.
std::time_t SourceDateEpoch(const std::string& text) {
  constexpr long long kFirst = -62167219200LL, kLast = 253402300799LL;  // 0000-01-01, 9999-12-31 23:59:59
  const std::size_t digits = text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0);
  errno = 0;
  const long long seconds = std::strtoll(text.c_str(), nullptr, 10);
  if (digits != std::string::npos || text == "-" || errno != 0 || seconds < kFirst || seconds > kLast)
    throw CommandError("SOURCE_DATE_EPOCH '" + text + "' is not a whole number of seconds since 1970 within the "
                       "years 0 to 9999",
                       "Set SOURCE_DATE_EPOCH to the seconds since 1970-01-01 00:00 UTC of the chart's day, such as "
                       "1797120000, or unset it.");
  return static_cast<std::time_t>(seconds);
}

// The day the chart is made: SOURCE_DATE_EPOCH's, in UTC, where a build sets it for output that
// repeats byte for byte; otherwise today's, local.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm day{};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch) {
    now = SourceDateEpoch(epoch);
    ::gmtime_r(&now, &day);
  } else {
    ::localtime_r(&now, &day);
  }
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

// The caption: the settings a print shop needs to know the sheet again.
chart::CaptionFacts Caption(const Options& o, const chart::ChartParameters& p, const chart::FileResolution& dpi,
                            std::int64_t strip_height) {
  return {ResolutionText(dpi), p.CentreLpi, p.LpiStep, strip_height, o.texts.width, o.texts.height,
          Horizontal(o), Today(), PITCHGRID_VERSION};
}

int Run(Options& o) {
  if (o.view_lpi && !o.view)
    throw CommandError("--view-lpi is the lens of --view", "Give --view FILE.png as well, or leave out --view-lpi.");
  if (o.preview_grey && !o.preview)
    throw CommandError("--preview-grey is a form of --preview", "Give --preview FILE.png as well, or leave out --preview-grey.");
  const std::int64_t strip_height = StripHeightOf(o);
  chart::ChartJob job;
  job.strip_height = strip_height;
  job.parameters = ReadEntries(o);
  const chart::ChartParameters& p = job.parameters;
  job.view_lpi = o.view_lpi ? chart::ReadEntry(chart::Entry::ViewLpi, [&] { return chart::ParseDecimal(*o.view_lpi); })
                            : chart::Divide(p.CentreLpi, 10000);
  job.texts = o.texts;
  job.texts.strips = o.drawn.strips;
  job.orientation = o.orientation;
  job.compression = o.compression;
  job.along_dpi = o.along_dpi;
  o.chart_path = o.output ? *o.output : ProposedName(o, chart::FileResolutionOf(job));
  job.chart = {o.chart_path, OptionOf(JobOutput::Chart)};
  if (o.preview) job.preview = chart::JobFile{*o.preview, OptionOf(JobOutput::Preview)};
  if (o.view) job.view = chart::JobFile{*o.view, OptionOf(JobOutput::View)};
  if (o.report) job.report = chart::JobFile{*o.report, OptionOf(JobOutput::Report)};
  if (o.caption) job.caption = Caption(o, p, chart::FileResolutionOf(job), strip_height);
  job.label_every_strip = o.label_every_strip;
  job.preview_grey = o.preview_grey;

  // The range and the summary go where no file goes.
  FILE* messages = stdout;
  for (const std::optional<std::string>* path : {&o.output, &o.preview, &o.view, &o.report})
    if (*path && **path == chart::kStandardOutput) messages = stderr;

  // A file for standard output needs one to go to; checked before any work, as the job's checks.
  if (g_standard_output_closed && messages == stderr)
    throw chart::WriteError(std::strerror(EBADF), chart::kStandardOutputName);

  const chart::JobSummary done = chart::RunChartJob(job, Progress(messages));
  for (const std::string& warning : done.warnings) WriteMessage(stderr, "Warning: " + warning + "\n");
  WriteMessage(messages, (o.chart_path == chart::kStandardOutput ? "(standard output)" : o.chart_path) + ": " +
                             std::to_string(done.file_width) + " x " + std::to_string(done.file_height) +
                             " pixels at " + ResolutionText(done.file_dpi) + " DPI\n");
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
    o = app::ParseArguments(argc, argv);
    if (o.help || o.version) {
      std::fputs(o.help ? o.help_text.c_str() : "pitchgrid-render " PITCHGRID_VERSION "\n", stdout);
      return 0;
    }
    return Run(o);
  } catch (const std::bad_alloc&) {
    PrintError(chart::ResourceError::kOutOfMemory, app::kMemoryHint);
  } catch (const std::exception& e) {
    PrintError(e.what(), app::HintFor(e, o));
  }
  return 1;
}
