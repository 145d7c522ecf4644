/*
 * Writes a one-bit page as an uncompressed TIFF file: CheckChartFile rejects sizes and resolutions
 * the format cannot hold, then WriteChartFile opens a FileStream, writes the header through stif0
 * and streams the page row by row with each byte inverted. FileStream gathers the bytes in a 1 MiB
 * buffer and only reaches the descriptor on a flush, a seek or Close, so write errors may show up
 * late.
 */
#include "chart_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <streambuf>
#include <utility>
#include <vector>

#include "errors.h"
#include "extended.h"
#include "number_text.h"
#include "tagwright.h"

namespace chart {
namespace {

// Reserved for the header in the size check, so that header plus pixel data stay within 32-bit
// offsets.
constexpr std::uint64_t kHeaderBytes = 302;
// The resolution is written as DPI x 10000 over 10000 in 32 bits.
constexpr std::int32_t kLargestDpi = std::numeric_limits<std::uint32_t>::max() / 10000;

// A file as the stream the header writer and the rows go through. Rows are gathered in a large
// buffer so that a page of small rows costs few system calls.
class FileStream : public std::streambuf {
public:
  // Opening truncates any existing file at path; failure throws FileError with the absolute path
  // and the system's reason.
  explicit FileStream(const std::string& path) : buffer_(kBufferBytes) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      const std::string cause = std::strerror(errno);
      throw FileError("Cannot create file \"" + std::filesystem::absolute(path).string() + "\". " + cause);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  // Keeps what was written when the save ends early.
  ~FileStream() override {
    if (fd_ >= 0) {
      Flush();
      ::close(fd_);
    }
  }

  void Close() {
    const bool flushed = Flush();
    // fd_ becomes -1 even when close fails, so the destructor neither flushes nor closes a second
    // time.
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    if (!flushed || !closed) throw tagwright::StreamWriteError();
  }

protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return Flush() ? 0 : -1; }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    // Only a zero move from the current position is answered, which is how a tell is made: bytes
    // already flushed plus bytes still in the buffer.
    if (dir == std::ios_base::cur && off == 0) return pos_type(written_ + (pptr() - pbase()));
    if (dir != std::ios_base::beg) return pos_type(off_type(-1));
    return seekpos(pos_type(off), std::ios_base::out);
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    // The buffer goes out before the move, so bytes written before the seek land at their old
    // offsets.
    if (!Flush() || ::lseek(fd_, off_type(pos), SEEK_SET) < 0) return pos_type(off_type(-1));
    written_ = off_type(pos);
    return pos;
  }

private:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

  bool Flush() {
    const char* p = pbase();
    while (p < pptr()) {
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      // A write interrupted by a signal is retried; a partial write advances p and loops for the
      // rest.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // What could not be written is dropped; the stream now reports short writes.
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return false;
      }
      p += n;
      written_ += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
  }

  std::vector<char> buffer_;
  int fd_ = -1;
  off_type written_ = 0;
};

// An allocation failure comes out as ResourceError rather than std::bad_alloc.
std::vector<char> RowBuffer(std::size_t bytes) {
  try {
    return std::vector<char>(bytes);
  } catch (const std::bad_alloc&) {
    throw ResourceError(ResourceError::kOutOfMemory);
  }
}

}  // namespace

void CheckChartFile(std::int64_t width, std::int64_t height, std::int32_t dpi) {
  if (width <= 0 || height <= 0)
    throw FileError("The chart has no pixels (width or height 0): there is nothing to save");
  // The product is taken in 128 bits so that huge sizes cannot wrap around before the comparison;
  // each row is rounded up to whole bytes, e.g. width 10 gives 2 bytes per row.
  const unsigned __int128 pixel_bytes = static_cast<unsigned __int128>(height) * ((static_cast<std::uint64_t>(width) + 7) / 8);
  if (static_cast<std::uint64_t>(width) > std::numeric_limits<std::uint32_t>::max() ||
      pixel_bytes > std::numeric_limits<std::uint32_t>::max() - kHeaderBytes)
    throw FileError("The chart is too large for a TIFF file: its pixel data pass 4 GiB");
  // With DPI x 10000 in 32 bits, the upper limit is 429496.
  if (dpi < 1 || dpi > kLargestDpi)
    throw FileError("Cannot save at " + IntegerText(dpi) + " DPI: the file's resolution must lie between 1 and " +
                    IntegerText(kLargestDpi) + " DPI");
}

std::string ProposedFileName(std::string_view lpi_text, std::int32_t dpi, std::string_view width_text) {
  // With lpi_text "75", dpi 1200 and width_text "21", the name is "75i1200d21cm.tiff".
  return IntegerText(Round(ParseDecimal(lpi_text))) + "i" + IntegerText(dpi) + "d" + std::string(width_text) +
         "cm.tiff";
}

void WriteChartFile(const std::string& path, const Raster& page, std::int32_t dpi, const SaveProgress& progress) {
  CheckChartFile(page.Width(), page.Height(), dpi);
  FileStream file(path);
  const std::int64_t resolution = static_cast<std::int64_t>(dpi) * 10000;
  stif0(file, 0, static_cast<std::uint32_t>(page.Width()), static_cast<std::uint32_t>(page.Height()), resolution,
        resolution);

  const std::size_t row_bytes = page.RowBytes();
  std::vector<char> row = RowBuffer(row_bytes);
  const Extended percent_per_row = Divide(100, page.Height());
  for (std::int64_t y = 0; y < page.Height(); ++y) {
    // Progress is reported before each row, so it runs from 0 up to just under 100; a height of 4
    // gives 0, 25, 50 and 75.
    if (progress) progress(static_cast<int>(Round(percent_per_row * y)));
    const std::uint8_t* pixels = page.Row(y);
    // Every byte is inverted, so the page's bit sense is flipped in the file.
    for (std::size_t i = 0; i < row_bytes; ++i) row[i] = static_cast<char>(~pixels[i]);
    if (file.sputn(row.data(), static_cast<std::streamsize>(row_bytes)) != static_cast<std::streamsize>(row_bytes))
      throw tagwright::StreamWriteError();
  }
  // Close throws if the last buffered bytes cannot be written or the descriptor fails to close.
  file.Close();
}

}  // namespace chart
