#include "files/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "files/ending_signals.h"
#include "parameters/errors.h"

namespace chart {
namespace {

// ---------------------------------------------------------------------------------------------
// Temporary files a signal handler must remove: fixed slots, no allocation, no locks.
// ---------------------------------------------------------------------------------------------

struct Slot {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  SignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].used) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].used = 1;
    return i;
  }
  return -1;  // more files at once than slots: only a signal would leave this one behind
}

void Release(int slot) {
  if (slot >= 0) g_slots[slot].used = 0;
}

// ---------------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------------

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute path for messages, built without the filesystem library, which throws its own
// text when the working folder has been removed.
std::string AbsoluteForMessage(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return path;
  return std::string(buffer) + "/" + path;
}

[[noreturn]] void CannotCreate(const std::string& path, const std::string& cause) {
  throw FileError("Cannot create file \"" + AbsoluteForMessage(path) + "\". " + cause, FileError::Kind::CannotCreate);
}

[[noreturn]] void CannotCreate(const std::string& path, int error) { CannotCreate(path, std::strerror(error)); }

// path with its symbolic links followed, as far as they lead; the last one may name no file yet.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) CannotCreate(path, errno);
    const std::string link(buffer, static_cast<std::size_t>(n));
    current = link[0] == '/' ? link : DirectoryOf(current) + "/" + link;
  }
  CannotCreate(path, ELOOP);
}

// The file to replace, checked as far as can be without writing.
std::string WritableTarget(const std::string& path) {
  if (path.empty()) CannotCreate(path, ENOENT);
  if (path[0] != '/') {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) CannotCreate(path, errno);
  }
  const std::string target = FollowLinks(path);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) CannotCreate(path, EISDIR);
    if (!S_ISREG(st.st_mode)) CannotCreate(path, "Not a regular file (a FIFO, device or socket)");
    if (::access(target.c_str(), W_OK) != 0) CannotCreate(path, errno);
  } else if (errno != ENOENT) {
    CannotCreate(path, errno);
  }
  const std::string folder = DirectoryOf(target);
  if (::stat(folder.c_str(), &st) != 0) CannotCreate(path, errno);
  if (!S_ISDIR(st.st_mode)) CannotCreate(path, ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) CannotCreate(path, errno);
  return target;
}

// A new file beside target, named after it and hidden, that no one else has.
int CreateTemporary(const std::string& path, const std::string& target, std::string& temporary) {
  std::random_device entropy;
  std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^ ::getpid());
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(8, ' ');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    // Cut so that the hidden name stays within the system's limit for a name.
    const std::string name = NameOf(target).substr(0, NAME_MAX - 15);
    temporary = DirectoryOf(target) + "/." + name + "." + suffix + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) CannotCreate(path, errno);
  }
  CannotCreate(path, EEXIST);
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  AddEndingSignals(set);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void CheckOutputPath(const std::string& path) { WritableTarget(path); }

FileIdentity IdentityOf(const std::string& path) {
  const std::string target = FollowLinks(path);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return {st.st_dev, st.st_ino, ""};
  if (::stat(DirectoryOf(target).c_str(), &st) == 0) return {st.st_dev, st.st_ino, NameOf(target)};
  return {0, 0, target};
}

AtomicFile::AtomicFile(const std::string& path) : path_(path), target_(WritableTarget(path)) {
  {
    // Created and listed with signals held, so a signal in between leaves nothing behind.
    SignalsHeld held;
    fd_ = CreateTemporary(path_, target_, temporary_);
    slot_ = Register(temporary_);
  }
  // The replacement keeps the permission bits of the file it replaces.
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) {
    SignalsHeld held;
    ::unlink(temporary_.c_str());
    Release(slot_);
  }
}

void AtomicFile::Commit() {
  // No fsync: after a system crash the chart is simply made again; what matters is that no
  // half-written file ever stands under the destination's name.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) throw WriteError(std::strerror(errno));
  SignalsHeld held;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw WriteError(std::strerror(errno));
  Release(slot_);
  temporary_.clear();
}

void RemoveTemporaryFiles() noexcept {
  for (Slot& slot : g_slots) {
    if (!slot.used) continue;
    ::unlink(slot.path);
    slot.used = 0;
  }
}

}  // namespace chart
