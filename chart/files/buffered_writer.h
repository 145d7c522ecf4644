// Bytes to a sink through a large buffer, so a page of small rows costs few system calls. It never
// seeks, so a pipe serves as well as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/sink.h"

namespace chart {

class BufferedWriter {
public:
  // A buffer of 256 KiB, or of least_bytes where that is more. Raises ResourceError
  // "Out of memory" when it cannot be had.
  explicit BufferedWriter(Sink& sink, std::size_t least_bytes = 0);

  // Raise WriteError with the system's cause when the sink takes no more.
  void Write(const void* data, std::size_t bytes);
  void Flush();

private:
  Sink* sink_;
  // Not cleared when made: a small file touches only the pages it fills.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
};

}  // namespace chart
