#include "files/flate_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "parameters/errors.h"

namespace chart {
namespace {

constexpr std::uint32_t kAdlerBase = 65521;
// Runs of 0 from 2^12 bytes on come from the pieces compressed once; shorter ones go to zlib with
// the bytes round them, as the pieces' flushes would cost more than they save.
constexpr int kSmallestZeroPiece = 12, kLargestZeroPiece = 20;
// Bytes gathered before zlib takes them: enough that the flush after them costs nothing.
constexpr std::size_t kPendingBytes = std::size_t{64} << 10;
constexpr std::uint8_t kHeader[] = {0x78, 0x01};  // deflate, 32 KiB window, fastest level

[[noreturn]] void OutOfMemory() { throw ResourceError(ResourceError::kOutOfMemory); }

// The length of the run of 0 that starts at data[i], at most to n.
std::size_t ZeroRun(const std::uint8_t* data, std::size_t i, std::size_t n) {
  const std::size_t start = i;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (word != 0) break;
  }
  while (i < n && data[i] == 0) ++i;
  return i - start;
}

}  // namespace

FlateStream::FlateStream() {
  // Runs of one byte look back one byte only: the smallest hash table will do.
  if (deflateInit2(&zip_, 1, Z_DEFLATED, -15, 1, Z_RLE) != Z_OK) OutOfMemory();
  try {
    out_.assign(std::begin(kHeader), std::end(kHeader));
    pending_.reserve(kPendingBytes + 8);
  } catch (const std::bad_alloc&) {
    deflateEnd(&zip_);
    OutOfMemory();
  }
}

FlateStream::~FlateStream() { deflateEnd(&zip_); }

void FlateStream::Write(const std::uint8_t* data, std::size_t n) {
  // The checksum of the bytes: Adler-32 through zlib, the sums carried over from the runs of 0.
  const uLong adler = adler32(static_cast<uLong>(b_) << 16 | a_, data, static_cast<uInt>(n));
  a_ = static_cast<std::uint32_t>(adler & 0xFFFF);
  b_ = static_cast<std::uint32_t>(adler >> 16);
  std::size_t i = 0, taken = 0;
  constexpr std::size_t kLongRun = std::size_t{1} << kSmallestZeroPiece;
  while (i < n) {
    if (data[i] != 0) {
      ++i;
      continue;
    }
    const std::size_t run = ZeroRun(data, i, n);
    if (run >= kLongRun) {
      pending_.insert(pending_.end(), data + taken, data + i);
      PutZeroRun(run);
      taken = i + run;
    }
    i += run;
    if (i - taken >= kPendingBytes) {
      pending_.insert(pending_.end(), data + taken, data + i);
      taken = i;
      Flush();
    }
  }
  pending_.insert(pending_.end(), data + taken, data + n);
  if (pending_.size() >= kPendingBytes) Flush();
}

void FlateStream::WriteByteAndZeros(std::uint8_t byte, std::uint64_t n) {
  a_ = (a_ + byte) % kAdlerBase;
  b_ = static_cast<std::uint32_t>((b_ + a_ + (n % kAdlerBase) * a_) % kAdlerBase);
  Flush();
  if (repeated_piece_.empty() || repeated_byte_ != byte || repeated_zeros_ != n) {
    // zlib compresses it once, afresh, into the end of the output, whence it is kept.
    const std::size_t start = out_.size();
    static const std::uint8_t kZeros[4096] = {};
    Compress(&byte, 1, n == 0 ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    for (std::uint64_t left = n; left > 0;) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof kZeros));
      left -= size;
      Compress(kZeros, size, left == 0 ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    }
    repeated_piece_.assign(out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end());
    repeated_byte_ = byte;
    repeated_zeros_ = n;
    return;
  }
  out_.insert(out_.end(), repeated_piece_.begin(), repeated_piece_.end());
}

// Pieces of 2^k bytes of 0, the largest first; a rest shorter than the smallest piece waits for
// the bytes after it.
void FlateStream::PutZeroRun(std::uint64_t n) {
  constexpr std::uint64_t kSmallest = std::uint64_t{1} << kSmallestZeroPiece;
  if (n >= kSmallest) Flush();
  for (int power = kLargestZeroPiece; power >= kSmallestZeroPiece; --power) {
    const std::uint64_t size = std::uint64_t{1} << power;
    while (n >= size) {
      const std::vector<std::uint8_t>& piece = ZeroPiece(power);
      out_.insert(out_.end(), piece.begin(), piece.end());
      n -= size;
    }
  }
  pending_.insert(pending_.end(), static_cast<std::size_t>(n), 0);
}

const std::vector<std::uint8_t>& FlateStream::ZeroPiece(int power) {
  const auto known = zero_pieces_.find(power);
  if (known != zero_pieces_.end()) return known->second;
  // zlib compresses the run once, afresh, into the end of the output, whence it is kept.
  const std::size_t start = out_.size();
  static const std::uint8_t kZeros[4096] = {};
  for (std::size_t left = std::size_t{1} << power; left > 0; left -= sizeof kZeros)
    Compress(kZeros, sizeof kZeros, left == sizeof kZeros ? Z_SYNC_FLUSH : Z_NO_FLUSH);
  std::vector<std::uint8_t> piece(out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end());
  out_.resize(start);
  return zero_pieces_.emplace(power, std::move(piece)).first->second;
}

// The pending bytes through zlib, afresh: a run of one byte looks back one byte, which must be
// one of its own, not one of a piece zlib never saw.
void FlateStream::Flush() {
  if (pending_.empty()) return;
  Compress(pending_.data(), pending_.size(), Z_SYNC_FLUSH);
  pending_.clear();
}

void FlateStream::Compress(const std::uint8_t* data, std::size_t n, int flush) {
  zip_.next_in = const_cast<Bytef*>(data);  // zlib reads its input and never writes it
  zip_.avail_in = static_cast<uInt>(n);
  do {
    const std::size_t at = out_.size();
    try {
      out_.resize(at + deflateBound(&zip_, static_cast<uLong>(n)) + 16);
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    }
    zip_.next_out = out_.data() + at;
    zip_.avail_out = static_cast<uInt>(out_.size() - at);
    const int result = deflate(&zip_, flush);
    out_.resize(out_.size() - zip_.avail_out);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) OutOfMemory();
  } while (zip_.avail_in > 0 || zip_.avail_out == 0);
  if (flush != Z_NO_FLUSH && deflateReset(&zip_) != Z_OK) OutOfMemory();
}

void FlateStream::Finish() {
  Flush();
  Compress(nullptr, 0, Z_FINISH);  // the last block, empty
  const std::uint32_t adler = b_ << 16 | a_;
  for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(adler >> shift));
}

}  // namespace chart
