#include "turned_rows.h"

#include <algorithm>
#include <new>

#include "errors.h"

namespace chart {
namespace {

using Word = std::uint64_t;
constexpr std::int64_t kBandRows = 64;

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

bool AllEqual(const Word (&m)[kBandRows]) {
  return std::all_of(m + 1, m + kBandRows, [&](Word w) { return w == m[0]; });
}

std::vector<Word> BandBuffer(std::size_t words) {
  try {
    return std::vector<Word>(words);
  } catch (const std::bad_alloc&) {
    throw ResourceError(ResourceError::kOutOfMemory);
  }
}

}  // namespace

TurnedRows::TurnedRows(const Raster& page)
    : page_(page),
      band_stride_words_(static_cast<std::size_t>((page.Height() + kBandRows - 1) / kBandRows)),
      band_(BandBuffer(band_stride_words_ * kBandRows)) {}

const std::uint8_t* TurnedRows::Row(std::int64_t y) {
  const std::int64_t band = y / kBandRows;
  if (band != current_band_) {
    MakeBand(band);
    current_band_ = band;
  }
  return reinterpret_cast<const std::uint8_t*>(band_.data() + (y % kBandRows) * band_stride_words_);
}

// Output word k of every band row holds page rows PageHeight - 1 - 64 k downwards; rows above the
// page's top read as white, which leaves the bits past the output width white. Page bits past
// its width land in band rows past the output height, which are never handed out.
void TurnedRows::MakeBand(std::int64_t band) {
  const std::int64_t page_height = page_.Height();
  const std::int64_t rows = std::min(kBandRows, page_.Width() - band * kBandRows);
  Word block[kBandRows];
  for (std::size_t k = 0; k < band_stride_words_; ++k) {
    const std::int64_t top = page_height - 1 - static_cast<std::int64_t>(k) * kBandRows;
    for (std::int64_t i = 0; i < kBandRows; ++i)
      block[i] = top - i >= 0 ? Swapped(page_.RowWords(top - i)[band]) : ~Word{0};
    Word* out = band_.data() + k;
    // Blocks inside a grating or a margin repeat one row: each output row is then one page bit.
    if (AllEqual(block)) {
      for (std::int64_t j = 0; j < rows; ++j) out[j * band_stride_words_] = (block[0] >> (63 - j) & 1) ? ~Word{0} : 0;
      continue;
    }
    Transpose(block);
    for (std::int64_t j = 0; j < rows; ++j) out[j * band_stride_words_] = Swapped(block[j]);
  }
}

}  // namespace chart
