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
#include "job/chart_run.h"
#include "parameters/chart_parameters.h"
#include "core/errors.h"
#include "parameters/number_text.h"
#include "job/chart_request.h"
#include "escaped_text.h"
#include "render_options.h"
#include "version.h"

namespace {

using app::Options;
using chart::OutputKind;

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

int Run(Options& o) {
  const chart::ChartJob job = chart::JobOf(o);

  // The range and the summary go where no file goes.
  FILE* messages = stdout;
  for (const std::optional<std::string>* path : {&o.output, &o.pdf, &o.preview, &o.view, &o.report})
    if (*path && **path == chart::kStandardOutput) messages = stderr;

  // A file for standard output needs one to go to; checked before any work, as the job's checks.
  if (g_standard_output_closed && messages == stderr)
    throw chart::WriteError(std::strerror(EBADF), chart::kStandardOutputName);

  const chart::JobSummary done = chart::RunChartJob(job, Progress(messages));
  // The files are in place: the job has succeeded, whatever becomes of its summary (a reader
  // that has gone, as `| head -n1` does). Standard error hears of it where it still can.
  try {
    for (const std::string& warning : done.warnings) WriteMessage(stderr, "Warning: " + app::Escaped(warning) + "\n");
    // A line for each file the chart went into: the TIFF, the PDF.
    std::vector<std::string> files;
    if (job.write_chart) files.push_back(o.chart_path);
    if (o.pdf) files.push_back(*o.pdf);
    for (const std::string& file : files)
      WriteMessage(messages, app::Escaped(file == chart::kStandardOutput ? "(standard output)" : file) + ": " +
                                 std::to_string(done.file_width) + " x " + std::to_string(done.file_height) +
                                 " pixels at " + chart::ResolutionText(done.resolution, o.orientation) + " DPI\n");
  } catch (const chart::WriteError& e) {
    std::fprintf(stderr, "%s\n", app::Escaped("Every file is in place, but the summary could not be printed: " +
                                              e.File() + ": " + e.Cause()).c_str());
  }
  return 0;
}

// The message, then what to change; values in either (an argument, a file name) shown escaped, so
// each stays on its line.
void PrintError(const char* message, const std::string& hint) {
  std::fprintf(stderr, "%s%s\n", g_clear_line ? "\r\033[K" : "", app::Escaped(message).c_str());
  if (!hint.empty()) std::fprintf(stderr, "%s\n", app::Escaped(hint).c_str());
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
    PrintError(app::MessageFor(e, o).c_str(), app::HintFor(e, o));
  }
  return 1;
}
