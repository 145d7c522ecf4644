// Loaded into the command by the tests: every rename first sends the process a signal (the
// variable PITCHGRID_SIGNAL_ON_RENAME names its number), so a signal arrives exactly while the
// files take their places. The commit renames through renameat; rename and renameat2 are wrapped
// too, so no way of renaming passes unseen. Each signal sent is logged to the file that
// PITCHGRID_SIGNAL_LOG names, with whether it is then pending (held back) or was already handled,
// so a test can tell that the signal really came. Only renames of names relative to a folder, as
// the commit makes them, send it: a rename by absolute path (the chart face kept in the user's
// cache folder as the font is found) is no commit.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void SignalAndLog(const char* to) {
  const char* number = std::getenv("PITCHGRID_SIGNAL_ON_RENAME");
  if (!number || to[0] == '/') return;
  const int signal = std::atoi(number);
  raise(signal);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const char* log = std::getenv("PITCHGRID_SIGNAL_LOG");
  if (!log) return;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "signal %d %s\n", signal,
                              sigismember(&pending, signal) ? "held" : "not held");
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line, static_cast<std::size_t>(n));
  ::close(fd);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  SignalAndLog(to);
  return next(from, to);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  SignalAndLog(to);
  return next(from_folder, from, to_folder, to);
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  SignalAndLog(to);
  return next(from_folder, from, to_folder, to, flags);
}
