/*
 * Sinks that put bytes through a descriptor or into memory. A DescriptorSink writes each call
 * straight to its descriptor with WriteAll. A MemorySink collects writes in a string until a
 * writer asks for a seekable descriptor; the collected bytes are then copied into a new memory
 * file, and every later write goes there. Bytes and Take read from whichever currently holds the
 * data.
 */
#include "files/sink.h"

#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/errors.h"

namespace chart {
namespace {

[[noreturn]] void Refused(int error) { throw WriteError(std::strerror(error)); }

// An empty file that lives in memory where the system has such files, else a temporary one.
int MemoryFile() {
#if defined(__linux__)
  const int fd = ::memfd_create("pitchgrid", MFD_CLOEXEC);
#else
  std::FILE* file = std::tmpfile();
  // dup keeps a descriptor to the file open after fclose closes the stream's own.
  const int fd = file ? ::dup(::fileno(file)) : -1;
  if (file) std::fclose(file);
#endif
  if (fd < 0) Refused(errno);
  return fd;
}

}  // namespace

void WriteAll(int fd, const void* data, std::size_t bytes) {
  const char* from = static_cast<const char*>(data);
  for (std::size_t done = 0; done < bytes;) {
    const ssize_t n = ::write(fd, from + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes sets no errno, so it raises with an empty cause.
    if (n <= 0) throw WriteError(n < 0 ? std::strerror(errno) : "");
    done += static_cast<std::size_t>(n);
  }
}

void DescriptorSink::Write(const void* data, std::size_t bytes) { WriteAll(fd_, data, bytes); }

MemorySink::~MemorySink() {
  if (fd_ >= 0) ::close(fd_);
}

void MemorySink::Write(const void* data, std::size_t bytes) {
  // Once the memory file exists, writes go to it, after the bytes copied there.
  if (fd_ >= 0) return WriteAll(fd_, data, bytes);
  bytes_.append(static_cast<const char*>(data), bytes);
}

int MemorySink::SeekableDescriptor() {
  if (fd_ < 0) {
    fd_ = MemoryFile();
    // What was written before goes first, as it would in a file.
    WriteAll(fd_, bytes_.data(), bytes_.size());
    bytes_.clear();
  }
  return fd_;
}

std::string MemorySink::Take() {
  // Bytes held in the string are moved out rather than copied; a memory file is read back first
  // and then closed.
  std::string bytes = fd_ >= 0 ? Bytes() : std::exchange(bytes_, std::string());
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  return bytes;
}

std::string MemorySink::Bytes() const {
  if (fd_ < 0) return bytes_;
  struct stat status;
  if (::fstat(fd_, &status) != 0) Refused(errno);
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  for (std::size_t at = 0; at < bytes.size();) {
    // pread leaves the file offset where the writer left it.
    const ssize_t n = ::pread(fd_, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    // A read that ends before the size fstat gave is reported as EIO.
    if (n <= 0) Refused(n < 0 ? errno : EIO);
    at += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace chart
