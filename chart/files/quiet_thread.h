// Threads that never take a signal: handlers then always run in the program's own thread, which
// holds signals off while files take their places.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace chart {

// Starts f on a new thread with every signal blocked; raises std::system_error when the system
// has no thread to give, std::bad_alloc when there is no memory for one.
template <typename F>
std::thread QuietThread(F&& f) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // a new thread starts with its creator's mask
  try {
    std::thread thread(std::forward<F>(f));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
}

}  // namespace chart
