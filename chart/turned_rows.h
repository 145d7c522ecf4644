// The page turned a quarter turn clockwise, produced band by band for a file writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "page_rows.h"
#include "raster.h"

namespace chart {

// Which way the lenses run on the sheet: from top to bottom (the chart as drawn), or across it
// (the chart turned a quarter turn clockwise in the file).
enum class Orientation { Vertical, Horizontal };

// "vertical" or "horizontal", exactly so; raises ChartError naming the text and the words allowed.
Orientation ParseOrientation(std::string_view text);

// Output pixel (x', y') is page pixel (y', PageHeight - 1 - x'): the file is PageHeight wide and
// PageWidth high, and what was the page's left edge is its top. A band of 64 output rows comes
// from one 64-pixel word column of the page, turned by 64 x 64 bit transposes of blocks. Bands
// are made a few at a time from neighbouring word columns, read from the page together: up to
// sixteen bands, as many as fit in band_bytes, at least one. Where the 64 page rows of a block are
// alike (nearly everywhere inside a grating) one row gives the block and the transpose is skipped:
// each output row is then made when it is asked for, from one bit of those rows' words and the
// turned words of the other blocks. Beside the page: one output row, the words of the group's
// alike blocks, the turned words of its other blocks (at most band_bytes' worth) and a few bytes
// per block of 64 page rows.
class TurnedRows : public PageRows {
public:
  static constexpr std::size_t kBandBytes = std::size_t{32} << 20;
  explicit TurnedRows(const Raster& page, std::size_t band_bytes = kBandBytes);
  std::int64_t Width() const override { return page_.Height(); }
  std::int64_t Height() const override { return page_.Width(); }
  const std::uint8_t* Row(std::int64_t y) override;

private:
  void MakeBands(std::int64_t group);

  const Raster& page_;
  std::size_t stride_words_;    // words of an output row; blocks of 64 page rows
  std::int64_t group_bands_;    // bands made together
  std::vector<std::uint64_t> row_;    // the row handed out
  // Per block of 64 page rows, the page word columns [first, last) outside which its rows are all
  // alike, so that one row gives the block there: nearly everywhere inside a grating, where the
  // rest of the block then need not be read.
  struct Differing {
    std::int64_t first, last;
  };
  std::vector<Differing> differing_;
  std::vector<std::uint64_t> alike_;             // per band of a group and block: its one row's word
  std::vector<std::int64_t> differing_blocks_;   // the blocks of a group read whole
  std::vector<std::uint64_t> turned_;            // per band and differing block: its 64 output words
  std::int64_t current_group_ = -1;
};

}  // namespace chart
