// The one-bit raster: the chart page, the line pattern, the stamp and the preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chart {

// Pixel values: 0 is black and 1 is white.
enum class Colour : std::uint8_t { Black = 0, White = 1 };

// Columns x1 to x2 - 1 and rows y1 to y2 - 1.
struct Rect {
  std::int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A source row stretched across columns [x1, x2) of a destination row as CopyRect stretches it:
// made once, it can be put on any rows of a raster of the width it was made for.
struct StretchedRow {
  std::int64_t x1 = 0, x2 = 0;       // the destination columns it sets; none when equal
  std::int64_t width = 0;            // of the raster it was made for
  std::vector<std::uint64_t> words;  // a destination row, as the raster holds it, valid in [x1, x2)
};

// Rows top to bottom; a row read as bytes holds the leftmost pixel in the most significant bit of
// its first byte. Rows are padded to 64-bit words so that whole rows can be combined word by word.
// Everything drawn is clipped to the raster.
class Raster {
public:
  Raster() = default;  // 0 x 0, allocates nothing
  Raster(std::int64_t width, std::int64_t height);
  ~Raster();
  Raster(Raster&& other) noexcept;
  Raster& operator=(Raster&& other) noexcept;
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  // New size, content undefined. Memory is kept for a later size that fits in it. Raises
  // ResourceError "Out of system resources" for a size the machine cannot hold, before allocating.
  void SetSize(std::int64_t width, std::int64_t height);

  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }
  std::size_t RowBytes() const { return static_cast<std::size_t>((width_ + 7) / 8); }
  std::size_t StrideWords() const { return stride_words_; }
  const std::uint8_t* Row(std::int64_t y) const;
  std::uint8_t* Row(std::int64_t y);
  const std::uint64_t* RowWords(std::int64_t y) const { return words_ + y * static_cast<std::int64_t>(stride_words_); }
  std::uint64_t* RowWords(std::int64_t y) { return words_ + y * static_cast<std::int64_t>(stride_words_); }

  Colour Pixel(std::int64_t x, std::int64_t y) const;
  void SetPixel(std::int64_t x, std::int64_t y, Colour colour);

  // The colour of the following fills and rectangle insides.
  Colour brush = Colour::White;

  void FillRect(const Rect& rect);
  void Fill() { FillRect({0, 0, width_, height_}); }
  // A one-pixel black outline on the border, the inside in the brush colour.
  void Rectangle(const Rect& rect);
  // Stretched copy of source's row src.y1 columns src.x1..src.x2 onto dest: black wins where it
  // shrinks, pixels repeat where it grows, the one row is repeated down every destination row.
  // Source columns outside the source contribute nothing; an empty rectangle draws nothing.
  void CopyRect(const Rect& dest, const Raster& source, const Rect& src);
  // CopyRect in two steps: the stretched row onto columns [x1, x2) of this raster, then put on
  // rows [y1, y2) (clipped), as often as wanted.
  StretchedRow Stretched(std::int64_t x1, std::int64_t x2, const Raster& source, const Rect& src) const;
  void PutRows(const StretchedRow& row, std::int64_t y1, std::int64_t y2);
  // picture copied one to one with its top-left at (x, y).
  void Draw(std::int64_t x, std::int64_t y, const Raster& picture);

private:
  template <typename Map>
  void Stretch(StretchedRow& row, std::int64_t x1, std::int64_t x2, const Raster& source, const Rect& src,
               const Map& map) const;

  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  std::size_t stride_words_ = 0;
  std::uint64_t* words_ = nullptr;
  std::size_t capacity_words_ = 0;
};

// The bytes a raster of this size holds (sides below 0 count as 0); ResourceError "Out of system
// resources" where the count passes 64 bits.
std::uint64_t RasterBytes(std::int64_t width, std::int64_t height);

// Raises ResourceError "Out of system resources" when a raster of this size, with beside_bytes
// more held at the same time, would not fit in the memory the machine can give: for refusing a
// job before any of it is done.
void CheckRasterFits(std::int64_t width, std::int64_t height, std::uint64_t beside_bytes = 0);

}  // namespace chart
