#include "files/turned_rows.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "files/quiet_thread.h"
#include "core/buffer.h"

namespace chart {
namespace {

using Word = std::uint64_t;
constexpr std::int64_t kBandRows = 64;
// A band reads its page words a row apart. Made one at a time, each band would cost a cache line
// a row and the page would be read eight times over; made sixteen at a time from the sixteen
// words of a row side by side, the page is read once, in runs of two lines.
constexpr std::int64_t kGroupBands = 16;
// Threads that scan the page's blocks together, the caller's among them; more find no more
// memory bandwidth to share. Below 16 MiB of page, starting them costs more than they save.
constexpr std::size_t kScanThreads = 4;
constexpr std::uint64_t kScanThreadBytes = std::uint64_t{16} << 20;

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

// The bits of a block's rows [from, to), counted from the most significant, in an output word.
Word RunMask(int from, int to) { return (~Word{0} >> from) & ~(to == kBandRows ? 0 : ~Word{0} >> to); }

// Bands of band_words words each that fit in band_bytes, 1 to kGroupBands.
std::int64_t GroupBands(std::size_t band_bytes, std::size_t band_words) {
  const std::size_t fit = band_bytes / (sizeof(Word) * std::max<std::size_t>(band_words, 1));
  return static_cast<std::int64_t>(std::clamp<std::size_t>(fit, 1, kGroupBands));
}

// Block k holds page rows PageHeight - 1 - 64 k upwards. A change whose differing words span
// more than half the row (a strip's edge, a rule) starts a run while there is room; the others
// (under a label) give the word columns where the block differs, so that it stays alike in all
// the others. A block cut by the page's top differs everywhere, since its rows above the page
// read as white.
template <typename Block>
Block ScanBlock(const Raster& page, std::int64_t top) {
  const auto words = static_cast<std::int64_t>(page.StrideWords());
  constexpr int kRunStarts = sizeof(Block{}.starts);
  Block b{words, 0, {}, 1};
  // A page without columns has no row words to compare.
  if (words == 0 || top - (kBandRows - 1) < 0) return {0, words, {}, 1};
  for (int i = 1; i < kBandRows; ++i) {
    const Word* above = page.RowWords(top - i + 1);
    const Word* row = page.RowWords(top - i);
    if (std::memcmp(row, above, static_cast<std::size_t>(words) * sizeof(Word)) == 0) continue;
    std::int64_t lo = 0, hi = words;
    while (row[lo] == above[lo]) ++lo;
    while (row[hi - 1] == above[hi - 1]) --hi;
    if (2 * (hi - lo) > words && b.runs <= kRunStarts) b.starts[b.runs++ - 1] = static_cast<std::uint8_t>(i);
    else b.first = std::min(b.first, lo), b.last = std::max(b.last, hi);
  }
  return b;
}

}  // namespace

TurnedRows::TurnedRows(const Raster& page, std::size_t band_bytes)
    : page_(page),
      stride_words_(static_cast<std::size_t>((page.Height() + kBandRows - 1) / kBandRows)),
      group_bands_(GroupBands(band_bytes, stride_words_ * kBandRows)),
      row_(Buffer<std::uint8_t>(RowBytes())),
      blocks_(Buffer<Block>(stride_words_)),
      alike_(Buffer<Word>(static_cast<std::size_t>(group_bands_) * stride_words_)) {
  // The scan reads the whole page before the first row can be made: on a large page the
  // machine's cores share it.
  const auto scan = [this](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
      blocks_[k] = ScanBlock<Block>(page_, page_.Height() - 1 - static_cast<std::int64_t>(k) * kBandRows);
  };
  const std::uint64_t page_bytes = static_cast<std::uint64_t>(page.Height()) * page.StrideWords() * sizeof(Word);
  const std::size_t parts = page_bytes < kScanThreadBytes
      ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kScanThreads);
  const std::size_t per_part = (blocks_.size() + parts - 1) / parts;
  std::vector<std::thread> helpers;
  for (std::size_t from = per_part; from < blocks_.size(); from += per_part) {
    const std::size_t to = std::min(from + per_part, blocks_.size());
    try {
      helpers.reserve(parts);  // so that the push_back cannot fail and leave a thread unjoined
      helpers.push_back(QuietThread([=] { scan(from, to); }));
    } catch (...) {
      scan(from, to);  // no thread, or no memory for one, to be had: scanned here
    }
  }
  scan(0, std::min(per_part, blocks_.size()));
  for (std::thread& helper : helpers) helper.join();
}

// Output word k of a row holds page rows PageHeight - 1 - 64 k downwards; rows above the page's
// top read as white, which leaves the bits past the output width white. Page bits past its width
// land in rows past the output height, which are never asked for. The file's rows are the same
// with every bit inverted, made so here at no cost. Words go to out in their byte order, whatever
// its alignment; the last only as far as the row's bytes reach.
void TurnedRows::MakeRow(std::int64_t y, Word invert, std::uint8_t* out) {
  const std::int64_t band = y / kBandRows;
  if (band / group_bands_ != current_group_) MakeBands(band / group_bands_);
  const std::int64_t c = band % group_bands_, j = y % kBandRows;
  const std::int64_t stride = static_cast<std::int64_t>(stride_words_);
  const auto bytes = static_cast<std::int64_t>(RowBytes());
  const std::int64_t whole = bytes / 8;  // words that fit whole
  const Word* bits = alike_.data() + c * stride;
  const int shift = static_cast<int>(63 - j);
  const auto alike = [&](std::int64_t k) { return (Word{0} - ((bits[k] >> shift) & 1)) ^ invert; };
  const auto put = [&](std::int64_t k, Word word) {
    std::memcpy(out + 8 * k, &word, k < whole ? 8 : static_cast<std::size_t>(bytes - 8 * k));
  };
  // One bit of each alike block's word, word after word, which the compiler does several at a
  // time; then the words of the blocks that were turned.
  for (std::int64_t k = 0; k < whole; ++k) {
    const Word word = alike(k);
    std::memcpy(out + 8 * k, &word, 8);
  }
  if (whole < stride) put(whole, alike(whole));
  const auto turned = static_cast<std::int64_t>(turned_blocks_.size());
  const Word* words = turned_.data() + (c * kBandRows + j) * turned;
  for (std::int64_t i = 0; i < turned; ++i) put(turned_blocks_[i], words[i] ^ invert);
}

const std::uint8_t* TurnedRows::Row(std::int64_t y) {
  MakeRow(y, 0, row_.data());
  return row_.data();
}

// The word of each alike block for every band of the group, and the other blocks turned: from
// one row per run where the rows differ only from run to run in the group's word columns, else
// read whole.
void TurnedRows::MakeBands(std::int64_t group) {
  const std::int64_t first = group * group_bands_;
  const std::int64_t count = std::min(group_bands_, static_cast<std::int64_t>(page_.StrideWords()) - first);
  const std::int64_t stride = static_cast<std::int64_t>(stride_words_);
  turned_blocks_.clear();
  for (std::int64_t k = 0; k < stride; ++k) {
    const Block& b = blocks_[static_cast<std::size_t>(k)];
    const bool alike = b.runs == 1 && (first + count <= b.first || first >= b.last);
    if (!alike) turned_blocks_.push_back(k);
    const Word* words = page_.RowWords(page_.Height() - 1 - k * kBandRows) + first;
    for (std::int64_t c = 0; c < count; ++c) alike_[c * stride + k] = alike ? Swapped(words[c]) : 0;
  }
  const auto turned = static_cast<std::int64_t>(turned_blocks_.size());
  const auto needed = static_cast<std::size_t>(count * turned * kBandRows);
  if (turned_.size() < needed) turned_ = Buffer<Word>(needed);
  for (std::int64_t i = 0; i < turned; ++i) {
    const std::int64_t k = turned_blocks_[i];
    const Block& b = blocks_[static_cast<std::size_t>(k)];
    if (first + count <= b.first || first >= b.last) {
      for (std::int64_t c = 0; c < count; ++c) TurnRuns(b, k, first + c, turned_.data() + c * kBandRows * turned + i);
    } else {
      TurnWhole(k, first, count, turned_.data() + i);
    }
  }
  current_group_ = group;
}

// A block made of runs of alike rows, in the band of page word column w: output row j takes each
// run's bit j of that word across the run's rows. out points at the block's word of the band's
// row 0; the words of one output row's turned blocks lie side by side.
void TurnedRows::TurnRuns(const Block& b, std::int64_t k, std::int64_t w, Word* out) {
  const std::int64_t top = page_.Height() - 1 - k * kBandRows;
  const auto turned = static_cast<std::int64_t>(turned_blocks_.size());
  Word made[kBandRows] = {};  // made side by side first, then put in place
  for (int r = 0; r < b.runs; ++r) {
    const int from = r == 0 ? 0 : b.starts[r - 1], to = r + 1 == b.runs ? kBandRows : b.starts[r];
    const Word mask = Swapped(RunMask(from, to));  // output words hold their pixels in byte order
    const Word word = Swapped(page_.RowWords(top - from)[w]);
    for (int j = 0; j < kBandRows; ++j) made[j] |= mask & (Word{0} - ((word >> (63 - j)) & 1));
  }
  for (int j = 0; j < kBandRows; ++j) out[j * turned] = made[j];
}

// A block whose rows differ in the group's word columns, read whole and transposed; rows above
// the page's top are white. Output rows past the page's width are left as they come.
void TurnedRows::TurnWhole(std::int64_t k, std::int64_t first, std::int64_t count, Word* out) {
  const std::int64_t top = page_.Height() - 1 - k * kBandRows;
  const auto turned = static_cast<std::int64_t>(turned_blocks_.size());
  Word blocks[kGroupBands][kBandRows];
  for (std::int64_t r = 0; r < kBandRows; ++r) {
    const Word* words = top - r >= 0 ? page_.RowWords(top - r) + first : nullptr;
    for (std::int64_t c = 0; c < count; ++c) blocks[c][r] = words ? Swapped(words[c]) : ~Word{0};
  }
  for (std::int64_t c = 0; c < count; ++c, out += kBandRows * turned) {
    Transpose(blocks[c]);
    for (std::int64_t j = 0; j < kBandRows; ++j) out[j * turned] = Swapped(blocks[c][j]);
  }
}

TurnedBands::TurnedBands(PagePainter& painter, std::int64_t band_columns)
    : painter_(painter), band_columns_(std::max<std::int64_t>(kBandRows, band_columns / kBandRows * kBandRows)) {}

TurnedBands::~TurnedBands() = default;

std::uint64_t TurnedBands::BandBytes(std::int64_t page_height, std::int64_t band_columns) {
  const auto rows = static_cast<std::uint64_t>(std::max<std::int64_t>(page_height, 0));
  const auto words = static_cast<std::uint64_t>((std::max<std::int64_t>(band_columns, kBandRows) + 63) / 64);
  // The band, then per block of 64 rows its scan and a word per band of 64 columns, and the
  // turned words of the blocks that are not alike, at most the band again.
  return 2 * rows * words * sizeof(Word) + (rows / kBandRows + 1) * (sizeof(Word) * words + 32);
}

TurnedRows& TurnedBands::Band(std::int64_t y) {
  if (!turned_ || y < first_ || y >= first_ + band_.Width()) {
    turned_.reset();
    first_ = y / band_columns_ * band_columns_;
    painter_.Paint(band_, {first_, 0, first_ + band_columns_, Width()});
    turned_ = std::make_unique<TurnedRows>(band_);
  }
  return *turned_;
}

}  // namespace chart
