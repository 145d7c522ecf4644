// The rows of the picture a file holds, produced one after the other: the page as drawn, or the
// page turned, without a second page in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "drawing/raster.h"

namespace chart {

// Rows are read top to bottom, y = 0, 1, 2, ...; each is RowBytes() long, leftmost pixel in the
// most significant bit of its first byte, 0 black and 1 white, as in the page. The bits of the
// last byte past the width are the page's padding (upright) or white (turned).
class PageRows {
public:
  virtual ~PageRows() = default;
  virtual std::int64_t Width() const = 0;
  virtual std::int64_t Height() const = 0;
  std::size_t RowBytes() const { return static_cast<std::size_t>((Width() + 7) / 8); }
  // Row y, valid until the next call. Called with y in order from 0; a writer may start over at 0.
  virtual const std::uint8_t* Row(std::int64_t y) = 0;
  // Row y as the file holds it, every bit inverted (1 black, MinIsWhite), into RowBytes() at
  // out. Rows that can be made inverted at no cost make them so.
  virtual void MakeFileRow(std::int64_t y, std::uint8_t* out) {
    const std::uint8_t* pixels = Row(y);
    const std::size_t bytes = RowBytes();
    std::size_t i = 0;
    // Eight bytes at a time, which a build without vector instructions does not do by itself.
    for (; i + 8 <= bytes; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, pixels + i, 8);
      word = ~word;
      std::memcpy(out + i, &word, 8);
    }
    for (; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~pixels[i]);
  }
};

// The page as it was drawn.
class UprightRows : public PageRows {
public:
  explicit UprightRows(const Raster& page) : page_(page) {}
  std::int64_t Width() const override { return page_.Width(); }
  std::int64_t Height() const override { return page_.Height(); }
  const std::uint8_t* Row(std::int64_t y) override { return page_.Row(y); }

private:
  const Raster& page_;
};

}  // namespace chart
