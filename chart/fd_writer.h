// Bytes to a file descriptor through a large buffer, so a page of small rows costs few system
// calls. It never seeks, so a pipe serves as well as a file.
#pragma once

#include <cstddef>
#include <vector>

namespace chart {

class FdWriter {
public:
  // Raises ResourceError "Out of memory" when the buffer cannot be had.
  explicit FdWriter(int fd);

  // Raise WriteError with the system's cause when the descriptor takes no more.
  void Write(const void* data, std::size_t bytes);
  void Flush();

private:
  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace chart
