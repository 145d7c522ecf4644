// The uncompressed chart file handed out a piece at a time, for a writer that must wait between
// pieces (a browser's file stream takes each write as a promise): only one piece is held at once,
// so a chart of any size is written in the memory of a piece and of its band of rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "drawing/page_rows.h"
#include "files/chart_file.h"

namespace chart {

class ChartFilePieces {
public:
  // rows, of the size checked, must outlive the pieces (RequireRowsOf's error otherwise); raises
  // ResourceError "Out of memory" for the piece's buffer. progress hears the rows as WriteChart's.
  ChartFilePieces(PageRows& rows, const ChartFileSize& checked, const SaveProgress& progress = {});

  // The next bytes of the file: the header and then whole rows, inverted as the file holds them,
  // 256 KiB at most unless one row is longer; empty once the file is whole. Valid until the next
  // call.
  std::span<const std::uint8_t> Next();

  // The file's size in bytes.
  std::uint64_t FileBytes() const;

private:
  PageRows& rows_;
  std::string header_;
  bool header_given_ = false;
  std::int64_t next_row_ = 0;
  SaveProgress progress_;  // kept here: told_ holds it by reference
  RowProgress told_;
  std::size_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace chart
