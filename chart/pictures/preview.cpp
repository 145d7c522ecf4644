#include "pictures/preview.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "parameters/extended.h"

namespace chart {
namespace {

std::int64_t Scaled(std::int64_t pixels, std::int32_t dpi) {
  return std::max<std::int64_t>(0, Trunc(Checked(Divide(pixels, dpi) * kPreviewPixelsPerInch)));
}

// The page rows of preview row r of rows: at least one, as many as fall on it.
std::pair<std::int64_t, std::int64_t> BlockOf(std::int64_t r, std::int64_t page, std::int64_t preview) {
  const std::int64_t from = static_cast<std::int64_t>(static_cast<__int128>(r) * page / preview);
  const std::int64_t to = std::max(static_cast<std::int64_t>(static_cast<__int128>(r + 1) * page / preview), from + 1);
  return {from, to};
}

// The white pixels of one row left of any column, the row read once as 64-bit words: a block of
// columns then costs two partial word counts, not a step per pixel.
class WhiteBefore {
public:
  explicit WhiteBefore(std::size_t row_bytes) : words_((row_bytes + 7) / 8), before_(words_.size() + 1) {}

  // Takes a row, leftmost pixel in the most significant bit of its first byte.
  void Read(const std::uint8_t* row, std::size_t row_bytes) {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      std::uint64_t word = 0;  // bytes past the row's end read as black
      std::memcpy(&word, row + 8 * w, std::min<std::size_t>(8, row_bytes - 8 * w));
      words_[w] = __builtin_bswap64(word);  // the leftmost pixel into the most significant bit
      before_[w + 1] = before_[w] + static_cast<std::uint64_t>(std::popcount(word));
    }
  }

  // White pixels in columns [0, x).
  std::uint64_t At(std::int64_t x) const {
    const auto w = static_cast<std::size_t>(x / 64);
    const int bits = static_cast<int>(x % 64);
    return before_[w] + (bits == 0 ? 0 : static_cast<std::uint64_t>(std::popcount(words_[w] >> (64 - bits))));
  }

private:
  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> before_;  // white pixels in the words before each
};

}  // namespace

PreviewSize PreviewSizeFor(std::int64_t page_width, std::int64_t page_height, const Resolution& dpi) {
  const std::int64_t width = Scaled(page_width, dpi.across);
  return {width, Scaled(page_height, dpi.along)};
}

Raster MakePreview(PageRows& page, const Resolution& dpi) {
  const PreviewSize size = PreviewSizeFor(page.Width(), page.Height(), dpi);
  Raster preview(size.width, size.height);
  preview.Fill();  // padding included, so equal pages give equal previews byte for byte
  if (size.width == 0 || size.height == 0 || page.Width() == 0 || page.Height() == 0) return preview;

  // The page rows of a preview row are ANDed (black is 0, so black wins) into one row, which is
  // then stretched across the preview row with the raster's black-keeping copy.
  Raster block(page.Width(), 1);
  const std::size_t bytes = page.RowBytes();
  for (std::int64_t r = 0; r < size.height; ++r) {
    const auto [from, to] = BlockOf(r, page.Height(), size.height);
    std::uint8_t* acc = block.Row(0);
    std::copy_n(page.Row(from), bytes, acc);
    for (std::int64_t y = from + 1; y < to; ++y) {
      const std::uint8_t* row = page.Row(y);
      for (std::size_t i = 0; i < bytes; ++i) acc[i] &= row[i];
    }
    preview.CopyRect({0, r, size.width, r + 1}, block, {0, 0, page.Width(), 1});
  }
  return preview;
}

GreyImage MakeGreyPreview(PageRows& page, const Resolution& dpi) {
  const PreviewSize size = PreviewSizeFor(page.Width(), page.Height(), dpi);
  GreyImage image{size.width, size.height, {}};
  if (size.width == 0 || size.height == 0 || page.Width() == 0 || page.Height() == 0) {
    image.pixels.assign(static_cast<std::size_t>(size.width * size.height), 255);
    return image;
  }
  image.pixels.resize(static_cast<std::size_t>(size.width * size.height));
  std::vector<std::pair<std::int64_t, std::int64_t>> columns(static_cast<std::size_t>(size.width));
  for (std::int64_t c = 0; c < size.width; ++c) columns[static_cast<std::size_t>(c)] = BlockOf(c, page.Width(), size.width);
  std::vector<std::uint64_t> white(columns.size());
  WhiteBefore counts(page.RowBytes());
  // Each block's white in the last row counted, and that row: a row like it (most rows of a
  // strip are) adds the same again without being counted.
  std::vector<std::uint64_t> row_white(columns.size());
  std::vector<std::uint8_t> counted;
  const std::size_t row_bytes = page.RowBytes();
  for (std::int64_t r = 0; r < size.height; ++r) {
    const auto [from, to] = BlockOf(r, page.Height(), size.height);
    std::fill(white.begin(), white.end(), 0);
    for (std::int64_t y = from; y < to; ++y) {
      const std::uint8_t* row = page.Row(y);
      if (counted.empty() || std::memcmp(row, counted.data(), row_bytes) != 0) {
        counts.Read(row, row_bytes);
        // Blocks follow each other: one's right edge is mostly the next one's left.
        std::int64_t edge = 0;
        std::uint64_t at_edge = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
          const std::uint64_t left = columns[c].first == edge ? at_edge : counts.At(columns[c].first);
          edge = columns[c].second;
          at_edge = counts.At(edge);
          row_white[c] = at_edge - left;
        }
        counted.assign(row, row + row_bytes);
      }
      for (std::size_t c = 0; c < columns.size(); ++c) white[c] += row_white[c];
    }
    std::uint8_t* out = image.pixels.data() + r * size.width;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::uint64_t area = static_cast<std::uint64_t>((columns[c].second - columns[c].first) * (to - from));
      out[c] = static_cast<std::uint8_t>((white[c] * 255 + area / 2) / area);
    }
  }
  return image;
}

GreyImage TurnedQuarter(const GreyImage& picture) {
  GreyImage turned{picture.height, picture.width, std::vector<std::uint8_t>(picture.pixels.size())};
  for (std::int64_t y = 0; y < turned.height; ++y)
    for (std::int64_t x = 0; x < turned.width; ++x)
      turned.pixels[static_cast<std::size_t>(y * turned.width + x)] =
          picture.pixels[static_cast<std::size_t>((picture.height - 1 - x) * picture.width + y)];
  return turned;
}

}  // namespace chart
