#include "files/buffered_writer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/errors.h"

namespace chart {
namespace {

// Small enough to stay in the core's cache from the rows being made into it until the system
// copies it out: with 1 MiB, writing an A4 chart at 1200 DPI took an eighth longer.
constexpr std::size_t kBufferBytes = std::size_t{256} << 10;

}  // namespace

BufferedWriter::BufferedWriter(Sink& sink, std::size_t least_bytes)
    : sink_(&sink), buffer_(new (std::nothrow) char[std::max(kBufferBytes, least_bytes)]),
      size_(std::max(kBufferBytes, least_bytes)) {
  if (!buffer_) throw ResourceError(ResourceError::kOutOfMemory);
}

void BufferedWriter::Write(const void* data, std::size_t bytes) {
  const char* from = static_cast<const char*>(data);
  while (bytes > 0) {
    const std::size_t n = std::min(bytes, size_ - used_);
    std::memcpy(buffer_.get() + used_, from, n);
    used_ += n, from += n, bytes -= n;
    if (used_ == size_) Flush();
  }
}

void BufferedWriter::Flush() {
  // What could not be written is dropped; the caller ends the file.
  const std::size_t bytes = std::exchange(used_, 0);
  sink_->Write(buffer_.get(), bytes);
}

}  // namespace chart
