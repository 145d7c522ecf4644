// Loaded into the command by the tests: logs, in order, every flush of a file's data
// (fdatasync, fsync) and every rename, each with the names involved, to the file that
// PITCHGRID_SYNC_LOG names, so a test can tell that each file reached the disk before it took its
// place, and the folder after.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string NameOf(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

void Log(const std::string& line) {
  const char* log = std::getenv("PITCHGRID_SYNC_LOG");
  if (!log) return;
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  Log("fdatasync " + NameOf(fd));
  return next(fd);
}

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  Log("fsync " + NameOf(fd));
  return next(fd);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  Log("rename " + NameOf(from_folder) + "/" + from + " " + to);
  return next(from_folder, from, to_folder, to);
}
