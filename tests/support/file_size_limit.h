// A lower limit on the size of the files this process writes, for as long as the object lives:
// a disk that fills up part-way through a write. SIGXFSZ is ignored meanwhile, so a write past
// the limit fails with EFBIG ("File too large") instead of ending the process; the old limit and
// the old signal action come back at the end of the scope, also when a check returns early.
#pragma once

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &old_action_);
    if (getrlimit(RLIMIT_FSIZE, &old_limit_) != 0) return;
    rlimit limit = old_limit_;
    limit.rlim_cur = bytes;  // the soft limit only, so that it can be raised back
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &old_limit_);
    sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Whether the limit is in force: it cannot be set above the hard limit.
  bool IsSet() const { return set_; }

private:
  struct sigaction old_action_ {};
  rlimit old_limit_{};
  bool set_ = false;
};
