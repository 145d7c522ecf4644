// A zlib stream (a PDF's FlateDecode) of bytes that are nearly all runs of 0, as a chart's rows
// are once each is told as its difference from the row above.
//
// zlib compresses everything, as runs of one byte (Z_RLE), in pieces that each start afresh and
// end on a byte's edge (a sync flush), so that pieces follow one another in one stream. A long run
// of 0 is made of pieces zlib compressed once, for runs of 4 KiB to 1 MiB, used again wherever
// such a run comes: the gigabytes of 0 in a large chart are then never read by zlib at all, which
// would otherwise take several times the time the TIFF's encoders take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <zlib.h>

namespace chart {

class FlateStream {
public:
  // Raises ResourceError "Out of memory".
  FlateStream();
  ~FlateStream();
  FlateStream(const FlateStream&) = delete;
  FlateStream& operator=(const FlateStream&) = delete;

  // Appends bytes to what the stream holds.
  void Write(const std::uint8_t* data, std::size_t n);
  // Appends one byte and n bytes of 0 after it: where the same comes again and again (a row
  // like the row above), its compressed piece is made once and used again.
  void WriteByteAndZeros(std::uint8_t byte, std::uint64_t n);
  // Ends the stream: its last block and its checksum.
  void Finish();

  // The compressed bytes made since the caller last cleared them (the zlib header first).
  std::vector<std::uint8_t>& Output() { return out_; }
  // Raw bytes written but not yet compressed into Output.
  std::size_t Pending() const { return pending_.size(); }

private:
  void Flush();
  void Compress(const std::uint8_t* data, std::size_t n, int flush);
  void PutZeroRun(std::uint64_t n);
  const std::vector<std::uint8_t>& ZeroPiece(int power);

  z_stream zip_{};
  std::vector<std::uint8_t> out_, pending_;
  std::map<int, std::vector<std::uint8_t>> zero_pieces_;  // 2^power bytes of 0, compressed
  std::uint8_t repeated_byte_ = 0;                         // what the repeated piece holds
  std::uint64_t repeated_zeros_ = 0;
  std::vector<std::uint8_t> repeated_piece_;
  std::uint32_t a_ = 1, b_ = 0;  // the Adler-32 checksum's two sums
};

}  // namespace chart
