// The signals a command stops on: every one whose default action ends the program and that comes
// from outside it (not a fault of its own, such as SIGSEGV). The handler that removes the
// temporary files and the set held back while files take their places are this one set.
#pragma once

#include <signal.h>

#include <vector>

namespace chart {

inline std::vector<int> EndingSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,   SIGUSR2,
                           SIGPROF, SIGVTALRM, SIGIO,   SIGPWR,  SIGXCPU, SIGSTKFLT};
  // Realtime signals end the program too; the C library keeps the lowest few for itself.
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

// The signals that stand for a fault of the program (or come from outside as if they did):
// their default action dumps core. The temporary files go on these too, then the program dies by
// the same signal, as it would have without a handler.
inline std::vector<int> FaultSignals() { return {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP}; }

inline void AddEndingSignals(sigset_t& set) {
  for (int s : EndingSignals()) sigaddset(&set, s);
}

}  // namespace chart
