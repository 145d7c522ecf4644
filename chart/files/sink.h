// Where the bytes of an output go: a file descriptor (a file, a pipe, standard output), a
// temporary file that takes its place at commit (AtomicFile), or memory. Every writer writes
// through one, so a front end without files (the tests, a page in a browser) gets the very bytes a
// file would hold.
#pragma once

#include <cstddef>
#include <string>

namespace chart {

class Sink {
public:
  virtual ~Sink() = default;
  // Takes every byte or raises WriteError with the system's cause.
  virtual void Write(const void* data, std::size_t bytes) = 0;
  // A descriptor of a file that can be sought and read, for a writer that goes back in its file
  // (libtiff), empty and at offset 0 while nothing has been written.
  virtual int SeekableDescriptor() = 0;
};

// Bytes to a descriptor the caller keeps open: its own for a file or pipe, or standard output.
class DescriptorSink : public Sink {
public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  void Write(const void* data, std::size_t bytes) override;
  int SeekableDescriptor() override { return fd_; }

private:
  int fd_;
};

// Bytes kept in memory. A writer that seeks gets a file in memory instead, read back by Bytes().
class MemorySink : public Sink {
public:
  MemorySink() = default;
  ~MemorySink() override;
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;

  void Write(const void* data, std::size_t bytes) override;
  int SeekableDescriptor() override;
  // Room for bytes in all, for a file whose size is known before it is written: it is then
  // written in place, never moved as it grows, and held once.
  void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
  // Everything written so far.
  std::string Bytes() const;
  // Everything written so far, moved out rather than copied where it is held as bytes: the sink is
  // left empty, for a file in memory too. Only once the writer is done with it.
  std::string Take();

private:
  std::string bytes_;
  int fd_ = -1;  // the file in memory, once a writer asked for one
};

// Bytes dropped as they come: an output that a front end writes itself later (the page in a
// browser streams its chart into the file chosen on Save). A writer that seeks cannot use it.
class NullSink : public Sink {
public:
  void Write(const void*, std::size_t) override {}
  int SeekableDescriptor() override { return -1; }
};

// Writes every byte to fd, starting over after an interruption; raises WriteError.
void WriteAll(int fd, const void* data, std::size_t bytes);

}  // namespace chart
