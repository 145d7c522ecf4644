// Loaded into the command by the tests: every rename first sends the process a signal (the
// variable PITCHGRID_SIGNAL_ON_RENAME names its number), so a signal arrives exactly while the
// files take their places.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (const char* signal = std::getenv("PITCHGRID_SIGNAL_ON_RENAME")) raise(std::atoi(signal));
  return next(from, to);
}
