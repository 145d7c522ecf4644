// A file replaced whole or not at all: bytes go into a new temporary file beside the
// destination, which is renamed over it only once every byte is written and the file is closed.
// A set of such files is put in place together or not at all (CommitAll).
//
// Every file is reached through its folder's descriptor, opened once, so a folder deeper than the
// system's limit for a path works as well as any other, and a signal handler can remove what is
// left with the folder's descriptor and the file's name.
#pragma once

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "files/sink.h"

namespace chart {

// Holds back the signals that end a command (EndingSignals and FaultSignals) for its lifetime, so that
// a handler never sees the list of temporary files or a set of destinations half changed.
class SignalsHeld {
public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
  sigset_t old_;
};

// Raises FileError "Cannot create file "%s". %s" when path cannot be written and put in place:
// an empty path; a missing, read-only or append-only folder; an existing file that is not a
// regular file, may not be written, is append-only or immutable, or, in a folder with the sticky
// bit, belongs to someone else; with kept (its old content is to be kept while other files take
// their places, see CommitAll), a file of another user the system lets this one not link
// (protected_hardlinks). The refusals that concern the file's owner (Kind::NotReplaceable) name
// the owner and the permission bits. path may be a symbolic link; the file it names is the one
// replaced, except for a link that another user made in a sticky folder open to others (such as
// /tmp) and that belongs neither to the folder's owner nor to this user: it is refused, as the
// system refuses to follow it (protected_symlinks).
void CheckOutputPath(const std::string& path, bool kept = false);
// A path that leads to an open descriptor (/dev/stderr, /dev/fd/N, /proc/self/fd/N, however
// spelled) is refused so, with FileError::Kind::OpenDescriptor: the file behind a descriptor is
// never replaced.

// Whether path names standard output, however spelled (/dev/stdout, //dev/stdout, /dev/fd/01,
// /proc/self/fd/1, or another descriptor of the same file): what is written there goes into
// standard output itself.
bool NamesStandardOutput(const std::string& path);

// What a file written to path replaces, as the system knows it: the device and inode of the file
// (its links followed), or, where there is none yet, of its folder and its name there. Equal for
// two paths exactly when writing one would replace the other, whatever their spelling.
struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  std::string name;  // empty when the file exists
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);

// The sink of a file that takes its place at commit.
class AtomicFile : public Sink {
public:
  // Creates the temporary file at once, so an unwritable destination is refused before the work.
  // Raises the errors of CheckOutputPath.
  explicit AtomicFile(const std::string& path);
  // Removes the temporary file unless Commit has renamed it: the destination stays as it was.
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Where the bytes are written; open until Commit.
  int Descriptor() const { return fd_; }
  void Write(const void* data, std::size_t bytes) override { WriteAll(fd_, data, bytes); }
  int SeekableDescriptor() override { return fd_; }
  const std::string& Path() const { return path_; }

  // Flushes the bytes written so far to the disk (fdatasync), as CommitAll does before any file
  // takes its place; a caller that holds the signals back while committing flushes first, so
  // that Ctrl-C still stops the job during a flush of seconds. Raises WriteError naming the file.
  void Flush();

  // CommitAll of this file alone.
  void Commit();

private:
  friend void CommitAll(const std::vector<AtomicFile*>& files);

  std::string path_;       // as given, for messages
  int folder_ = -1;        // the folder of the file replaced (links followed), held open
  std::string name_;       // the file replaced, in folder_
  std::string temporary_;  // in folder_; empty once renamed or removed
  int fd_ = -1;
  int slot_ = -1;          // in the list that RemoveTemporaryFiles empties
  // What the path led to when it was checked: its folder and the file there, where there was
  // one. At commit the path must still lead there, or nothing takes its place.
  struct Identity {
    unsigned long long device = 0, inode = 0;
    bool operator==(const Identity&) const = default;
  };
  struct {
    Identity folder;
    std::optional<Identity> file;
  } checked_;
  int checked_file_ = -1;  // held open, so no other file can take its identity meanwhile
};

// Closes every file and renames each over its destination, which then has the old file's
// permission bits (a new file gets the usual ones); null entries are passed over. All take their
// places or none does: the old content of each replaced file is kept under a hidden name beside
// it until the last rename has succeeded, and put back if one fails. Signals are held meanwhile.
// Each file's data reaches the disk (fdatasync) before any rename, and each folder's entries
// after the last, so a power cut leaves either the old file or the whole new one. Before any
// rename every path must still lead where it led when its file was made (the same folder, and
// there the same file or still none): a link or file that took its name meanwhile stops the set.
// Raises WriteError when a flush or close fails (nothing has moved then), and FileError "Cannot
// replace file "%s". %s" naming the file whose old content could not be kept, that could not be
// put in place, whose folder was removed (Kind::FolderRemoved) or whose path leads elsewhere now
// (Kind::PathChanged). On every way out no temporary file or kept old content is left behind.
void CommitAll(const std::vector<AtomicFile*>& files);

// Removes every temporary file not yet committed. Only async-signal-safe calls, so a signal
// handler that ends the process may call it.
void RemoveTemporaryFiles() noexcept;

}  // namespace chart
