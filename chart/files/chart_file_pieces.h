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
#include "files/chart_file_size.h"
#include "files/file_progress.h"

namespace chart {

// The file's header as Tagwright writes it, into memory: a pipe cannot go back to offset 0. Its
// DateTime is the chart's (WithChartDate).
std::string ChartFileHeader(const ChartFileSize& file);

// A one-bit header of Tagwright's with its DateTime made the chart's date (DateOfChart): fixed by
// SOURCE_DATE_EPOCH, so that a chart made again is the same file. Raises ChartError for a
// SOURCE_DATE_EPOCH that is no such date.
std::string WithChartDate(std::string header);

// The uncompressed file's size in bytes: the header and the rows, a bit a pixel.
std::uint64_t ChartFileBytes(const ChartFileSize& file);

class ChartFilePieces {
public:
  // Small enough to stay in the core's cache from the rows being made into it until it is copied
  // out, as the buffered writer's.
  static constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

  // rows, of the size checked, must outlive the pieces (RequireRowsOf's error otherwise); raises
  // ResourceError "Out of memory" for the piece's buffer. progress hears the rows as WriteChart's.
  // A writer that pays for each piece it takes (a message and a promise in a browser) asks for
  // larger ones.
  ChartFilePieces(PageRows& rows, const ChartFileSize& checked, const FileProgress& progress = {},
                  std::size_t piece_bytes = kPieceBytes);

  // The next bytes of the file: the header and then whole rows, inverted as the file holds them,
  // piece_bytes at most unless one row is longer; empty once the file is whole. Valid until the
  // next call.
  std::span<const std::uint8_t> Next();

  // The file's size in bytes.
  std::uint64_t FileBytes() const;

private:
  PageRows& rows_;
  std::string header_;
  bool header_given_ = false;
  std::int64_t next_row_ = 0;
  FileProgress progress_;  // kept here: told_ holds it by reference
  RowProgress told_;
  std::size_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace chart
