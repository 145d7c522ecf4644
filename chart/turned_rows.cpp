#include "turned_rows.h"

#include <algorithm>
#include <new>

#include "errors.h"

namespace chart {
namespace {

using Word = std::uint64_t;
constexpr std::int64_t kBandRows = 64;
// Bands are made from page words read a row apart, a cache line each: reading the eight words of
// a line together for eight bands reads the page once instead of eight times.
constexpr std::int64_t kGroupColumns = 8;
// Rows lie far apart: asking for rows well ahead keeps many reads in flight.
constexpr std::int64_t kPrefetchRows = 16;

// Page words hold their pixels in byte order; the transpose numbers pixel 0 as the most
// significant bit. The swap is its own inverse, so it also puts transposed words back.
Word Swapped(Word word) { return __builtin_bswap64(word); }

// In place, bit 63 - j of row i goes to bit 63 - i of row j: swaps the off-diagonal halves of
// ever smaller blocks, 32 x 32 down to 1 x 1, a pair of rows at a time.
void Transpose(Word (&m)[kBandRows]) {
  Word mask = 0x00000000FFFFFFFFu;
  for (int j = 32; j != 0; j >>= 1, mask ^= mask << j) {
    for (int k = 0; k < kBandRows; k = ((k | j) + 1) & ~j) {
      const Word t = (m[k] ^ (m[k | j] >> j)) & mask;
      m[k] ^= t;
      m[k | j] ^= t << j;
    }
  }
}

std::vector<Word> Words(std::size_t count) {
  try {
    return std::vector<Word>(count);
  } catch (const std::bad_alloc&) {
    throw ResourceError(ResourceError::kOutOfMemory);
  }
}

// Word columns of column_words words each that fit in column_bytes, 1 to kGroupColumns.
std::int64_t GroupColumns(std::size_t column_bytes, std::size_t column_words) {
  const std::size_t fit = column_bytes / (sizeof(Word) * std::max<std::size_t>(column_words, 1));
  return static_cast<std::int64_t>(std::clamp<std::size_t>(fit, 1, kGroupColumns));
}

}  // namespace

TurnedRows::TurnedRows(const Raster& page, std::size_t column_bytes)
    : page_(page),
      band_stride_words_(static_cast<std::size_t>((page.Height() + kBandRows - 1) / kBandRows)),
      group_columns_(GroupColumns(column_bytes, band_stride_words_ * kBandRows)),
      columns_(Words(static_cast<std::size_t>(group_columns_) * band_stride_words_ * kBandRows)),
      band_(Words(band_stride_words_ * kBandRows)) {}

const std::uint8_t* TurnedRows::Row(std::int64_t y) {
  const std::int64_t band = y / kBandRows;
  if (band != current_band_) {
    if (band / group_columns_ != current_group_) ReadColumns(band / group_columns_);
    MakeBand(band);
    current_band_ = band;
  }
  return reinterpret_cast<const std::uint8_t*>(band_.data() + (y % kBandRows) * band_stride_words_);
}

// Column c holds page word group x G + c of rows PageHeight - 1 down to 0, then white up to a
// whole block, so that each block of 64 output pixels is 64 consecutive words and the bits past
// the output width come out white. Columns past the page's last word are left as they were.
void TurnedRows::ReadColumns(std::int64_t group) {
  const std::int64_t first = group * group_columns_;
  const std::int64_t count = std::min(group_columns_, static_cast<std::int64_t>(page_.StrideWords()) - first);
  const std::int64_t height = page_.Height(), length = static_cast<std::int64_t>(band_stride_words_) * kBandRows;
  for (std::int64_t y = 0; y < height; ++y) {
    const Word* words = page_.RowWords(y) + first;
    const Word* ahead = page_.RowWords(std::min(y + kPrefetchRows, height - 1)) + first;
    __builtin_prefetch(ahead);
    __builtin_prefetch(ahead + count - 1);
    Word* out = columns_.data() + (height - 1 - y);
    for (std::int64_t c = 0; c < count; ++c) out[c * length] = Swapped(words[c]);
  }
  for (std::int64_t c = 0; c < count; ++c)
    std::fill(columns_.begin() + c * length + height, columns_.begin() + (c + 1) * length, ~Word{0});
  current_group_ = group;
}

// Page bits past the page's width land in band rows past the output height, never handed out.
void TurnedRows::MakeBand(std::int64_t band) {
  const std::int64_t rows = std::min(kBandRows, page_.Width() - band * kBandRows);
  const std::size_t stride = band_stride_words_;
  const Word* column = columns_.data() + (band % group_columns_) * static_cast<std::int64_t>(stride) * kBandRows;
  Word block[kBandRows];
  for (std::size_t k = 0; k < stride; ++k) {
    const Word* in = column + k * kBandRows;
    Word* out = band_.data() + k;
    // Blocks inside a grating or a margin repeat one row: each output row is then one page bit.
    if (std::all_of(in + 1, in + kBandRows, [&](Word w) { return w == in[0]; })) {
      for (std::int64_t j = 0; j < rows; ++j) out[j * stride] = (in[0] >> (63 - j) & 1) ? ~Word{0} : 0;
      continue;
    }
    std::copy(in, in + kBandRows, block);
    Transpose(block);
    for (std::int64_t j = 0; j < rows; ++j) out[j * stride] = Swapped(block[j]);
  }
}

}  // namespace chart
