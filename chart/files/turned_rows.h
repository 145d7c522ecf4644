// The page turned a quarter turn clockwise, produced band by band for a file writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/raster.h"
#include "drawing/page_painter.h"
#include "drawing/page_rows.h"
#include "parameters/orientation.h"

namespace chart {

// Output pixel (x', y') is page pixel (y', PageHeight - 1 - x'): the file is PageHeight wide and
// PageWidth high, and what was the page's left edge is its top. A band of 64 output rows comes
// from one 64-pixel word column of the page, cut into blocks of 64 page rows. Bands are made a
// few at a time from neighbouring word columns, read from the page together: up to sixteen
// bands, as many as fit in band_bytes, at least one. Inside a grating a block's rows are alike,
// or make a few runs of alike rows where a strip ends or a rule crosses: such a block is made
// from one row per run. Only where its rows differ more (under a label) is a block read whole
// and turned by a 64 x 64 bit transpose. Each output row is made when it is asked for. Beside
// the page: one output row, one word per alike block of the group's bands, the turned words of
// its other blocks (at most band_bytes' worth) and a few bytes per block.
class TurnedRows : public PageRows {
public:
  static constexpr std::size_t kBandBytes = std::size_t{32} << 20;
  explicit TurnedRows(const Raster& page, std::size_t band_bytes = kBandBytes);
  std::int64_t Width() const override { return page_.Height(); }
  std::int64_t Height() const override { return page_.Width(); }
  const std::uint8_t* Row(std::int64_t y) override;
  void MakeFileRow(std::int64_t y, std::uint8_t* out) override { MakeRow(y, ~std::uint64_t{0}, out); }

private:
  // Rows of a block that start a new run, beside its first: enough for a strip's edge and a rule.
  static constexpr int kRunStarts = 3;
  // A block of 64 page rows: the rows that start runs, each differing from the row above over a
  // span of more than half the row, and the word columns [first, last) where its rows differ
  // otherwise. Outside those columns one row per run gives the block.
  struct Block {
    std::int64_t first, last;
    std::uint8_t starts[kRunStarts];
    std::uint8_t runs;
  };

  void MakeRow(std::int64_t y, std::uint64_t invert, std::uint8_t* out);
  void MakeBands(std::int64_t group);
  void TurnRuns(const Block& block, std::int64_t k, std::int64_t w, std::uint64_t* out);
  void TurnWhole(std::int64_t k, std::int64_t first, std::int64_t count, std::uint64_t* out);

  const Raster& page_;
  std::size_t stride_words_;    // words of an output row; blocks of 64 page rows
  std::int64_t group_bands_;    // bands made together
  std::vector<std::uint8_t> row_;     // the row handed out by Row
  std::vector<Block> blocks_;
  std::vector<std::uint64_t> alike_;            // per band of a group and block: its one row's word
  std::vector<std::int64_t> turned_blocks_;     // the group's blocks that are not alike
  std::vector<std::uint64_t> turned_;           // per band, output row and turned block: a word
  std::int64_t current_group_ = -1;
};

// The page turned as TurnedRows turns it, without the page: a band of page columns (the file's
// rows) is painted from the layout, full height, and turned; then the next. Beside the band (its
// columns by the page's height), what TurnedRows holds for it.
class TurnedBands : public PageRows {
public:
  // Page columns a band takes: eight of TurnedRows' bands of 64, made together.
  static constexpr std::int64_t kBandColumns = 512;
  explicit TurnedBands(PagePainter& painter, std::int64_t band_columns = kBandColumns);
  ~TurnedBands() override;
  std::int64_t Width() const override { return painter_.Layout().geometry.PageHeight; }
  std::int64_t Height() const override { return painter_.Layout().geometry.PageWidth; }
  const std::uint8_t* Row(std::int64_t y) override { return Band(y).Row(y - first_); }
  void MakeFileRow(std::int64_t y, std::uint8_t* out) override { Band(y).MakeFileRow(y - first_, out); }
  // The bytes a band and its turning hold, for counting what a job holds.
  static std::uint64_t BandBytes(std::int64_t page_height, std::int64_t band_columns = kBandColumns);

private:
  TurnedRows& Band(std::int64_t y);

  PagePainter& painter_;
  std::int64_t band_columns_;
  Raster band_;
  std::unique_ptr<TurnedRows> turned_;
  std::int64_t first_ = 0;  // the page column of the band's first column
};

}  // namespace chart
