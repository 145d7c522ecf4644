#include "files/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#ifndef __EMSCRIPTEN__
#include <linux/capability.h>
#include <linux/magic.h>
#endif
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "files/ending_signals.h"
#include "parameters/errors.h"

namespace chart {
namespace {

// ---------------------------------------------------------------------------------------------
// Temporary files a signal handler must remove: fixed slots, no allocation, no locks. Each holds
// the folder's descriptor and the name in it, so no path has to fit the system's limit.
// ---------------------------------------------------------------------------------------------

struct Slot {
  volatile sig_atomic_t used = 0;
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];

int Register(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  SignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].used) continue;
    g_slots[i].folder = folder;
    std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
    g_slots[i].used = 1;
    return i;
  }
  return -1;  // more files at once than slots: only a signal would leave this one behind
}

void Release(int& slot) {
  if (slot >= 0) g_slots[slot].used = 0;
  slot = -1;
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
// text when the working folder has been removed. Where the working folder cannot be told (it is
// gone, or deeper than a path can be), the path as given.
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

[[noreturn]] void CannotReplace(const std::string& path, const std::string& cause) {
  throw FileError("Cannot replace file \"" + AbsoluteForMessage(path) + "\". " + cause, FileError::Kind::CannotReplace);
}

class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { Close(); }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd_ = -1;
};

// Where a file is: its folder, open, and its name there.
struct Location {
  UniqueFd folder;
  std::string name;
  // The name is one of the system's links to what a process holds open (/proc/self/fd/2, which
  // /dev/stderr and /dev/fd/2 lead to, or /proc/self/exe): a file behind a descriptor, which a
  // rename would replace instead of writing into it. Not followed.
  bool descriptor = false;
};

bool OnProc(int folder) {
#ifdef PROC_SUPER_MAGIC
  struct statfs fs;
  return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
  (void)folder;
  return false;  // the page's in-memory files have no /proc
#endif
}

bool AllDigits(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

int OpenFolder(int from, const std::string& path) {
  return ::openat(from, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// What Locate gives for a link it will not follow (see FollowsLink).
constexpr int kForeignLink = -1;

// Whether a symbolic link in folder, owned by link_owner, may be followed. In a sticky folder
// that others may write into (such as /tmp), a link is followed only where its owner is the
// folder's owner or this process's user, as the system follows links itself (protected_symlinks):
// otherwise another user could plant one that makes this process replace a file of its choosing.
bool FollowsLink(const struct stat& folder, uid_t link_owner) {
  const bool open_to_others = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
  return !open_to_others || link_owner == folder.st_uid || link_owner == ::geteuid();
}

// The file that writing to path replaces: path with its symbolic links followed, each link read
// relative to the folder it lies in. The last one may name no file yet. Gives 0, the errno, or
// kForeignLink for a link FollowsLink refuses.
int Locate(const std::string& path, Location& at) {
  if (path.empty()) return ENOENT;
  at.folder = UniqueFd(OpenFolder(AT_FDCWD, DirectoryOf(path)));
  if (at.folder.Get() < 0) return errno;
  at.name = NameOf(path);
  for (int hops = 0;; ++hops) {
    if (at.name.empty()) at.name.assign(1, '.');  // a path that ends in a slash names a folder
    struct stat st;
    const bool is_link = ::fstatat(at.folder.Get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    // A descriptor's number however written (/dev/fd/01), even one not open.
    if ((is_link || AllDigits(at.name)) && OnProc(at.folder.Get())) {
      at.descriptor = true;
      return 0;
    }
    if (!is_link) return 0;
    if (hops == 40) return ELOOP;
    struct stat folder;
    if (::fstat(at.folder.Get(), &folder) != 0) return errno;
    if (!FollowsLink(folder, st.st_uid)) return kForeignLink;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(at.folder.Get(), at.name.c_str(), buffer, sizeof buffer);
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    if (static_cast<std::size_t>(n) == sizeof buffer) return ENAMETOOLONG;
    const std::string link(buffer, static_cast<std::size_t>(n));
    UniqueFd next(OpenFolder(link[0] == '/' ? AT_FDCWD : at.folder.Get(), DirectoryOf(link)));
    if (next.Get() < 0) return errno;
    at.folder = std::move(next);
    at.name = NameOf(link);
  }
}

// The append-only and immutable flags of a file (or, for an empty name, of the folder itself),
// where the file system tells them.
bool AppendOnlyOrImmutable(int folder, const std::string& name) {
#ifndef STATX_TYPE
  // A system without statx (the page's in-memory files) has no such flags.
  (void)folder, (void)name;
  return false;
#else
  struct statx sx;
  const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  if (::statx(folder, name.c_str(), flags, STATX_TYPE, &sx) != 0) return false;
  return (sx.stx_attributes & sx.stx_attributes_mask & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
#endif
}

// Whether the process may act on files as their owner would (CAP_FOWNER, as root has): then a
// folder's sticky bit does not stop it replacing another user's file, as it does not stop mv.
bool MayOwnAnyFile() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's in-memory files all belong to it
#else
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
#endif
}

// Whom a file belongs to and what its permission bits let each do: "root, rw--w--w- 622".
std::string OwnerAndMode(const struct stat& st) {
  std::string owner = std::to_string(st.st_uid);
  struct passwd entry {};
  struct passwd* found = nullptr;
  char names[1024];
  if (::getpwuid_r(st.st_uid, &entry, names, sizeof names, &found) == 0 && found) owner = found->pw_name;
  std::string bits = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if (!(st.st_mode & (0400u >> i))) bits[static_cast<std::size_t>(i)] = '-';
  char octal[8];
  std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(st.st_mode & 0777));
  return owner + ", " + bits + " " + octal;
}

[[noreturn]] void NotReplaceable(const std::string& path, const std::string& cause) {
  throw FileError("Cannot create file \"" + AbsoluteForMessage(path) + "\". " + cause, FileError::Kind::NotReplaceable);
}

// Whether the system refuses this process a hard link to the file: with protected_hardlinks on,
// only the file's owner, or whoever may read and write it (a plain file, no setuid or setgid
// program), may link it.
bool LinkRefused(int folder, const std::string& name, const struct stat& st) {
#ifdef __EMSCRIPTEN__
  (void)folder, (void)name, (void)st;
  return false;
#else
  if (st.st_uid == ::geteuid() || MayOwnAnyFile()) return false;
  const int fd = ::open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC);
  char on = '0';
  if (fd >= 0) {
    if (::read(fd, &on, 1) != 1) on = '0';
    ::close(fd);
  }
  if (on == '0') return false;
  const bool program = (st.st_mode & S_ISUID) || ((st.st_mode & S_ISGID) && (st.st_mode & S_IXGRP));
  return !S_ISREG(st.st_mode) || program || ::faccessat(folder, name.c_str(), R_OK | W_OK, AT_EACCESS) != 0;
#endif
}

// The file to replace, checked as far as can be without writing. A rename needs more than a
// writable folder: an append-only one lets files in but none be renamed or removed, and in a
// folder with the sticky bit (mode 1777) only a file's owner may replace it. Where the old
// content is to be kept while other files take their places (kept), it takes a hard link, which
// the system may refuse too.
struct Target {
  Location at;
  bool exists = false;
  struct stat file {};  // the file checked, where it exists
};

Target WritableTarget(const std::string& path, bool kept = false) {
  Target target;
  Location& at = target.at;
  if (const int error = Locate(path, at)) {
    if (error == kForeignLink)
      NotReplaceable(path, "It is a symbolic link that another user made in a sticky folder open to others, such "
                           "as /tmp: such a link is not followed (the system's protected_symlinks rule)");
    CannotCreate(path, error);
  }
  if (at.descriptor)
    throw FileError("Cannot create file \"" + AbsoluteForMessage(path) + "\". It names an open file descriptor "
                    "(/dev/fd, /proc/.../fd): the file behind it would be replaced, not written to",
                    FileError::Kind::OpenDescriptor);
  struct stat folder;
  if (::fstat(at.folder.Get(), &folder) != 0) CannotCreate(path, errno);
  if (folder.st_nlink == 0) CannotCreate(path, ENOENT);  // removed while still a working folder
  struct stat& st = target.file;
  target.exists = ::fstatat(at.folder.Get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const bool exists = target.exists;
  if (!exists && errno != ENOENT) CannotCreate(path, errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) CannotCreate(path, EISDIR);
    if (!S_ISREG(st.st_mode)) CannotCreate(path, "Not a regular file (a FIFO, device or socket)");
    if (::faccessat(at.folder.Get(), at.name.c_str(), W_OK, 0) != 0) {
      if (errno != EACCES) CannotCreate(path, errno);
      NotReplaceable(path, std::string(std::strerror(EACCES)) + ": the file belongs to " + OwnerAndMode(st) +
                               ", which does not let this user write it");
    }
    if (AppendOnlyOrImmutable(at.folder.Get(), at.name))
      CannotCreate(path, "The file is append-only or immutable: it cannot be replaced");
  }
  if (::faccessat(at.folder.Get(), ".", W_OK | X_OK, 0) != 0) CannotCreate(path, errno);
  if (AppendOnlyOrImmutable(at.folder.Get(), ""))
    CannotCreate(path, "The folder is append-only: no file in it can be renamed or replaced");
  if (exists && (folder.st_mode & S_ISVTX) && st.st_uid != ::geteuid() && folder.st_uid != ::geteuid() &&
      !MayOwnAnyFile())
    NotReplaceable(path, "The file belongs to another user (" + OwnerAndMode(st) +
                             "), and in this folder (sticky) only its owner may replace it");
  if (exists && kept && LinkRefused(at.folder.Get(), at.name, st))
    NotReplaceable(path, "The file belongs to another user (" + OwnerAndMode(st) +
                             "), and the system lets a user link only their own files or ones they may read and "
                             "write (/proc/sys/fs/protected_hardlinks): its old content cannot be kept while the "
                             "other files take their places");
  return target;
}

// A hidden name beside name, that no file has yet: made by make(candidate), which gives 0, or the
// errno (EEXIST to try another name).
template <typename Make>
int MakeHiddenBeside(const std::string& name, const char* ending, std::string& hidden, Make&& make) {
  std::random_device entropy;
  std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^ ::getpid());
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(8, ' ');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    // Cut so that the hidden name stays within the system's limit for a name.
    hidden.assign(1, '.').append(name, 0, NAME_MAX - 15).append(1, '.').append(suffix).append(ending);
    const int error = make(hidden);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Removes a temporary file, and its entry in the signal handler's list. Gives 0, or the errno of
// a removal the folder refused (one made append-only or immutable meanwhile).
int RemoveTemporaries(int folder, std::string& temporary, int& slot) {
  // One already gone (its folder removed with it) is left nowhere.
  const int error = temporary.empty() || ::unlinkat(folder, temporary.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  temporary.clear();
  Release(slot);
  return error;
}

// A sentence naming a hidden file the folder would not let go, for the message of the failure.
std::string LeftBehind(const std::string& name, int error) {
  return " The hidden file \"" + name + "\" is left in its folder, which refused to remove it: " +
         std::strerror(error) + ".";
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  AddEndingSignals(set);
  // A fault signal from outside waits too, so the set of files is never left half in place; one
  // that the program itself raises meanwhile still ends it, as the system delivers it regardless.
  for (int s : FaultSignals()) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void CheckOutputPath(const std::string& path, bool kept) { WritableTarget(path, kept); }

bool NamesStandardOutput(const std::string& path) {
  // These three hold without /proc too.
  if (path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1") return true;
  Location at;
  if (Locate(path, at) != 0 || !at.descriptor) return false;
  std::string name = at.name;
  if (AllDigits(name)) {
    name.erase(0, std::min(name.find_first_not_of('0'), name.size() - 1));  // 01 is 1
    if (name.size() > 9) return false;
  }
  struct stat file, out;
  return ::fstatat(at.folder.Get(), name.c_str(), &file, 0) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

FileIdentity IdentityOf(const std::string& path) {
  Location at;
  if (Locate(path, at) != 0) return {0, 0, path};
  struct stat st;
  if (::fstatat(at.folder.Get(), at.name.c_str(), &st, 0) == 0) return {st.st_dev, st.st_ino, ""};
  if (::fstat(at.folder.Get(), &st) == 0) return {st.st_dev, st.st_ino, at.name};
  return {0, 0, path};
}

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
  Target target = WritableTarget(path);
  Location& at = target.at;
  {
    // Created and listed with signals held, so a signal in between leaves nothing behind.
    SignalsHeld held;
    const int error = MakeHiddenBeside(at.name, ".part", temporary_, [&](const std::string& name) {
      fd_ = ::openat(at.folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      return fd_ >= 0 ? 0 : errno;
    });
    if (error != 0) CannotCreate(path, error);
    folder_ = at.folder.Release();
    name_ = at.name;
    slot_ = Register(folder_, temporary_);
  }
  struct stat folder;
  if (::fstat(folder_, &folder) == 0) checked_.folder = Identity{folder.st_dev, folder.st_ino};
  if (!target.exists) return;
  checked_.file = Identity{target.file.st_dev, target.file.st_ino};
  checked_file_ = ::openat(folder_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  // The replacement keeps the owner and group of the file it replaces where the process may set
  // them (root may; another user may keep the group if it is one of theirs), and its permission
  // bits, but never setuid, setgid or sticky: a chart is no program.
  const struct stat& st = target.file;
  if (::fchown(fd_, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
  ::fchmod(fd_, st.st_mode & 0777);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (checked_file_ >= 0) ::close(checked_file_);
  SignalsHeld held;
  RemoveTemporaries(folder_, temporary_, slot_);
  ::close(folder_);
}

void AtomicFile::Flush() {
  if (fd_ >= 0 && ::fdatasync(fd_) != 0 && errno != EINVAL)  // EINVAL: nothing to flush
    throw WriteError(std::strerror(errno), path_);
}

void AtomicFile::Commit() { CommitAll({this}); }

void CommitAll(const std::vector<AtomicFile*>& given) {
  std::vector<AtomicFile*> files;
  for (AtomicFile* file : given)
    if (file && !file->temporary_.empty()) files.push_back(file);

  std::vector<std::string> kept(files.size());
  // What is left from file `from` on when the set cannot be put in place; gives the sentences that
  // name what the folder would not let go.
  const auto discard = [&](std::size_t from) {
    std::string left;
    for (std::size_t i = from; i < files.size(); ++i) {
      AtomicFile& f = *files[i];
      const std::string temporary = f.temporary_;
      if (const int error = RemoveTemporaries(f.folder_, f.temporary_, f.slot_)) left += LeftBehind(temporary, error);
      if (!kept[i].empty() && ::unlinkat(f.folder_, kept[i].c_str(), 0) != 0 && errno != ENOENT)
        left += LeftBehind(kept[i], errno);
    }
    return left;
  };
  const auto close_all = [&] {
    for (AtomicFile* other : files)
      if (other->fd_ >= 0) ::close(std::exchange(other->fd_, -1));
  };

  // Each file's data on the disk before it takes its place: on a file system that does not order
  // a rename after the data it names, a power cut could otherwise leave an empty file under the
  // destination's name. Flushed before the signals are held, since a large file takes seconds and
  // Ctrl-C meanwhile should still stop the job.
  for (AtomicFile* file : files) {
    try {
      file->Flush();
    } catch (const WriteError&) {
      SignalsHeld held;
      close_all();
      discard(0);
      throw;
    }
  }

  SignalsHeld held;
  // A close can still tell of a write that failed late (on a network file system); nothing has
  // moved then.
  for (AtomicFile* file : files) {
    if (file->fd_ < 0 || ::close(std::exchange(file->fd_, -1)) == 0) continue;
    const int error = errno;
    close_all();
    discard(0);
    throw WriteError(std::strerror(error), file->path_);
  }

  // Each path must still lead where it led when its file was made: a folder removed meanwhile, or
  // a link or file that took a name since (another user's link in a shared folder among them),
  // stops the set before anything moves.
  for (AtomicFile* file : files) {
    AtomicFile& f = *file;
    struct stat folder;
    if (::fstat(f.folder_, &folder) == 0 && folder.st_nlink == 0) {
      discard(0);
      throw FileError("Cannot replace file \"" + AbsoluteForMessage(f.path_) + "\". Its folder was removed while the "
                      "chart was made, and the files in it with it: nothing was put in place",
                      FileError::Kind::FolderRemoved);
    }
    Location now;
    struct stat there;
    bool same = Locate(f.path_, now) == 0 && !now.descriptor && ::fstat(now.folder.Get(), &folder) == 0 &&
                AtomicFile::Identity{folder.st_dev, folder.st_ino} == f.checked_.folder && now.name == f.name_;
    if (same) {
      const bool exists = ::fstatat(f.folder_, f.name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
      same = exists ? f.checked_.file == AtomicFile::Identity{there.st_dev, there.st_ino}
                    : errno == ENOENT && !f.checked_.file;
    }
    if (!same) {
      discard(0);
      throw FileError("Cannot replace file \"" + AbsoluteForMessage(f.path_) + "\". It no longer leads to the file "
                      "that was checked when the chart was begun (a link or another file took its name "
                      "meanwhile): nothing was put in place",
                      FileError::Kind::PathChanged);
    }
  }

  // The old content of every file but the last, under a second name until the last rename: the
  // last file is either left as it was by a failed rename or put in place as the final step.
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    AtomicFile& f = *files[i];
    struct stat st;
    if (::fstatat(f.folder_, f.name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // new: nothing to keep
    if (S_ISDIR(st.st_mode)) continue;  // a folder that took the name since: its rename fails and says so
    const int error = MakeHiddenBeside(f.name_, ".keep", kept[i], [&](const std::string& name) {
      return ::linkat(f.folder_, f.name_.c_str(), f.folder_, name.c_str(), 0) == 0 ? 0 : errno;
    });
    if (error != 0) {
      kept[i].clear();
      const std::string left = discard(0);
      CannotReplace(f.path_, std::string("Its old content could not be kept while the other files were put in "
                                         "place, so none was: ") + std::strerror(error) + (left.empty() ? "" : ".") +
                                 left);
    }
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    AtomicFile& f = *files[i];
    if (::renameat(f.folder_, f.temporary_.c_str(), f.folder_, f.name_.c_str()) == 0) {
      f.temporary_.clear();
      Release(f.slot_);
      continue;
    }
    const int error = errno;
    // The files already in place go back as they were: the old one under its name again, or, where
    // there was none, no file.
    std::string lost;
    for (std::size_t j = i; j-- > 0;) {
      AtomicFile& done = *files[j];
      const bool back = kept[j].empty()
          ? ::unlinkat(done.folder_, done.name_.c_str(), 0) == 0
          : ::renameat(done.folder_, kept[j].c_str(), done.folder_, done.name_.c_str()) == 0;
      if (back) kept[j].clear();
      else if (!kept[j].empty()) lost += " The old \"" + done.path_ + "\" is kept beside it as \"" + kept[j] + "\".";
    }
    lost += discard(i);
    CannotReplace(f.path_, std::strerror(error) + std::string(lost.empty() ? "" : ".") + lost);
  }
  // The renames on the disk too: each folder once.
  std::vector<AtomicFile::Identity> synced;
  for (AtomicFile* file : files) {
    if (std::find(synced.begin(), synced.end(), file->checked_.folder) != synced.end()) continue;
    synced.push_back(file->checked_.folder);
    const int folder = ::openat(file->folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The files are in place whatever this gives: a folder that cannot be flushed undoes nothing.
    if (folder < 0) continue;
    (void)::fsync(folder);
    ::close(folder);
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!kept[i].empty()) ::unlinkat(files[i]->folder_, kept[i].c_str(), 0);
}

void RemoveTemporaryFiles() noexcept {
  for (Slot& slot : g_slots) {
    if (!slot.used) continue;
    ::unlinkat(slot.folder, slot.name, 0);
    slot.used = 0;
  }
}

}  // namespace chart
