#include "turned_rows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "buffer.h"
#include "errors.h"

namespace chart {
namespace {

using Word = std::uint64_t;
constexpr std::int64_t kBandRows = 64;
// A band reads its page words a row apart. Made one at a time, each band would cost a cache line
// a row and the page would be read eight times over; made sixteen at a time from the sixteen
// words of a row side by side, the page is read once, in runs of two lines.
constexpr std::int64_t kGroupBands = 16;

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

// Whether all 64 words are equal; without an early way out, so that it runs word-parallel.
bool Uniform(const Word (&m)[kBandRows]) {
  Word differ = 0;
  for (std::int64_t i = 1; i < kBandRows; ++i) differ |= m[i] ^ m[0];
  return differ == 0;
}

// A block whose 64 rows are all `row`, turned: each output row is then one bit of it.
void StoreAlike(Word row, Word* out, std::int64_t stride, std::int64_t rows) {
  for (std::int64_t j = 0; j < rows; ++j) out[j * stride] = (row >> (63 - j) & 1) ? ~Word{0} : 0;
}

// The block turned into word k of the first `rows` rows of a band, out pointing at row 0's.
void StoreTurned(Word (&block)[kBandRows], Word* out, std::int64_t stride, std::int64_t rows) {
  // Blocks inside a grating or a margin repeat one row, also where the whole rows differ.
  if (Uniform(block)) return StoreAlike(block[0], out, stride, rows);
  Transpose(block);
  for (std::int64_t j = 0; j < rows; ++j) out[j * stride] = Swapped(block[j]);
}

// Bands of band_words words each that fit in band_bytes, 1 to kGroupBands.
std::int64_t GroupBands(std::size_t band_bytes, std::size_t band_words) {
  const std::size_t fit = band_bytes / (sizeof(Word) * std::max<std::size_t>(band_words, 1));
  return static_cast<std::int64_t>(std::clamp<std::size_t>(fit, 1, kGroupBands));
}

// Block k holds page rows PageHeight - 1 - 64 k upwards. Its rows are compared with its first
// word by word: the differing words of all of them span [first, last). A block cut by the page's
// top differs everywhere, since its rows above the page read as white.
template <typename Differing>
std::vector<Differing> DifferingWords(const Raster& page, std::size_t blocks) {
  const auto words = static_cast<std::int64_t>(page.StrideWords());
  std::vector<Differing> differing(blocks, Differing{0, words});
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::int64_t top = page.Height() - 1 - static_cast<std::int64_t>(k) * kBandRows;
    if (top - (kBandRows - 1) < 0) continue;
    const Word* first_row = page.RowWords(top);
    Differing d{words, 0};
    for (std::int64_t i = 1; i < kBandRows; ++i) {
      const Word* row = page.RowWords(top - i);
      if (std::memcmp(row, first_row, static_cast<std::size_t>(words) * sizeof(Word)) == 0) continue;
      std::int64_t lo = 0, hi = words;
      while (lo < words && row[lo] == first_row[lo]) ++lo;
      if (lo == words) continue;
      while (row[hi - 1] == first_row[hi - 1]) --hi;
      d = {std::min(d.first, lo), std::max(d.last, hi)};
    }
    differing[k] = d;
  }
  return differing;
}

}  // namespace

TurnedRows::TurnedRows(const Raster& page, std::size_t band_bytes)
    : page_(page),
      stride_words_(static_cast<std::size_t>((page.Height() + kBandRows - 1) / kBandRows)),
      group_bands_(GroupBands(band_bytes, stride_words_ * kBandRows)),
      row_(Buffer<Word>(stride_words_)),
      differing_(DifferingWords<Differing>(page, stride_words_)),
      alike_(Buffer<Word>(static_cast<std::size_t>(group_bands_) * stride_words_)) {}

// Output word k of a row holds page rows PageHeight - 1 - 64 k downwards; rows above the page's
// top read as white, which leaves the bits past the output width white. Page bits past its width
// land in rows past the output height, which are never asked for.
const std::uint8_t* TurnedRows::Row(std::int64_t y) {
  const std::int64_t band = y / kBandRows;
  if (band / group_bands_ != current_group_) MakeBands(band / group_bands_);
  const std::int64_t c = band % group_bands_, j = y % kBandRows;
  const std::int64_t stride = static_cast<std::int64_t>(stride_words_);
  // One bit of each alike block's word, word after word, which the compiler does several at a time;
  // then the words of the blocks that were turned whole.
  const Word* bits = alike_.data() + c * stride;
  const int shift = static_cast<int>(63 - j);
  Word* out = row_.data();
  for (std::int64_t k = 0; k < stride; ++k) out[k] = Word{0} - ((bits[k] >> shift) & 1);
  const auto differing = static_cast<std::int64_t>(differing_blocks_.size());
  const Word* turned = turned_.data() + c * differing * kBandRows + j;
  for (std::int64_t i = 0; i < differing; ++i) out[differing_blocks_[i]] = turned[i * kBandRows];
  return reinterpret_cast<const std::uint8_t*>(out);
}

// The words of the alike blocks for every band of the group, and the blocks that differ, read
// whole for the group's word columns together and turned.
void TurnedRows::MakeBands(std::int64_t group) {
  const std::int64_t first = group * group_bands_;
  const std::int64_t count = std::min(group_bands_, static_cast<std::int64_t>(page_.StrideWords()) - first);
  const std::int64_t stride = static_cast<std::int64_t>(stride_words_);
  differing_blocks_.clear();
  for (std::int64_t k = 0; k < stride; ++k) {
    const Differing& d = differing_[static_cast<std::size_t>(k)];
    const bool alike = first + count <= d.first || first >= d.last;
    if (!alike) differing_blocks_.push_back(k);
    const Word* words = page_.RowWords(page_.Height() - 1 - k * kBandRows) + first;
    for (std::int64_t c = 0; c < count; ++c) alike_[c * stride + k] = alike ? Swapped(words[c]) : 0;
  }
  const auto differing = static_cast<std::int64_t>(differing_blocks_.size());
  const auto needed = static_cast<std::size_t>(count * differing * kBandRows);
  if (turned_.size() < needed) turned_ = Buffer<Word>(needed);
  Word blocks[kGroupBands][kBandRows];
  for (std::int64_t i = 0; i < differing; ++i) {
    const std::int64_t top = page_.Height() - 1 - differing_blocks_[i] * kBandRows;
    for (std::int64_t r = 0; r < kBandRows; ++r) {
      const Word* words = top - r >= 0 ? page_.RowWords(top - r) + first : nullptr;
      for (std::int64_t c = 0; c < count; ++c) blocks[c][r] = words ? Swapped(words[c]) : ~Word{0};
    }
    for (std::int64_t c = 0; c < count; ++c)
      StoreTurned(blocks[c], turned_.data() + (c * differing + i) * kBandRows, 1,
                  std::min(kBandRows, page_.Width() - (first + c) * kBandRows));
  }
  current_group_ = group;
}

Orientation ParseOrientation(std::string_view text) {
  if (text == "vertical") return Orientation::Vertical;
  if (text == "horizontal") return Orientation::Horizontal;
  throw ChartError("'" + std::string(text) + "' is not an orientation: use vertical or horizontal");
}

}  // namespace chart
