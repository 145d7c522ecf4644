// A file replaced whole or not at all: bytes go into a new temporary file beside the
// destination, which is renamed over it only once every byte is written and the file is closed.
#pragma once

#include <signal.h>

#include <string>

namespace chart {

// Holds back the signals that end a command (EndingSignals) for its lifetime, so that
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

// Raises FileError "Cannot create file "%s". %s" when path cannot be written: an empty path, a
// missing or read-only folder, an existing file that is not a regular file or may not be written.
// path may be a symbolic link; the file it names is the one replaced.
void CheckOutputPath(const std::string& path);

// What a file written to path replaces, as the system knows it: the device and inode of the file
// (its links followed), or, where there is none yet, of its folder and its name there. Equal for
// two paths exactly when writing one would replace the other, whatever their spelling.
struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  std::string name;  // empty when the file exists
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);

class AtomicFile {
public:
  // Creates the temporary file at once, so an unwritable destination is refused before the work.
  // Raises the errors of CheckOutputPath.
  explicit AtomicFile(const std::string& path);
  // Removes the temporary file unless Commit has renamed it: the destination stays as it was.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Where the bytes are written; open until Commit.
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Closes the temporary file and renames it over the destination, which then has the old file's
  // permission bits (a new file gets the usual ones). Raises WriteError when the close or the
  // rename fails; the temporary file is then removed.
  void Commit();

private:
  std::string path_;       // as given, for messages
  std::string target_;     // the file that is replaced: path with its symbolic links followed
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;          // in the list that RemoveTemporaryFiles empties
};

// Removes every temporary file not yet committed. Only async-signal-safe calls, so a signal
// handler that ends the process may call it.
void RemoveTemporaryFiles() noexcept;

}  // namespace chart
