#include "drawing/raster.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace chart {
namespace {

using Word = std::uint64_t;
constexpr std::int64_t kWordBits = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Words are stored so that their bytes read left to right; masks are built with pixel 0 in the
// most significant bit ("big-endian" numbering) and swapped into memory order.
Word ToMemory(Word big_endian_bits) { return __builtin_bswap64(big_endian_bits); }

// Pixels [a, b) of one word, 0 <= a < b <= 64, in memory order.
Word SpanMask(std::int64_t a, std::int64_t b) {
  Word from_a = ~Word{0} >> a;
  Word before_b = b == kWordBits ? ~Word{0} : ~(~Word{0} >> b);
  return ToMemory(from_a & before_b);
}

Word ColourWord(Colour colour) { return colour == Colour::White ? ~Word{0} : 0; }

// Pixels [x1, x2) of a row as word indexes and edge masks, worked out once for many rows.
struct Span {
  std::int64_t first, last;  // words
  Word first_mask, last_mask;
  Span(std::int64_t x1, std::int64_t x2)
      : first(x1 / kWordBits),
        last((x2 - 1) / kWordBits),
        first_mask(SpanMask(x1 % kWordBits, first == last ? (x2 - 1) % kWordBits + 1 : kWordBits)),
        last_mask(SpanMask(0, (x2 - 1) % kWordBits + 1)) {}
};

// Sets the span of one row to colour; the span is already clipped.
void SetSpan(Word* row, const Span& span, Colour colour) {
  const Word fill = ColourWord(colour);
  row[span.first] = (row[span.first] & ~span.first_mask) | (fill & span.first_mask);
  if (span.first == span.last) return;
  std::fill(row + span.first + 1, row + span.last, fill);
  row[span.last] = (row[span.last] & ~span.last_mask) | (fill & span.last_mask);
}

void SetSpan(Word* row, std::int64_t x1, std::int64_t x2, Colour colour) {
  if (x1 < x2) SetSpan(row, Span(x1, x2), colour);
}

// Copies the span of src into dst, both rows of the same width.
void CopySpan(Word* dst, const Word* src, const Span& span) {
  dst[span.first] = (dst[span.first] & ~span.first_mask) | (src[span.first] & span.first_mask);
  if (span.first == span.last) return;
  std::copy(src + span.first + 1, src + span.last, dst + span.first + 1);
  dst[span.last] = (dst[span.last] & ~span.last_mask) | (src[span.last] & span.last_mask);
}

// Pixels pos .. pos + 63 of a row of `words` words, pixel pos in the most significant bit;
// pixels outside the row read as 0.
Word Load64(const Word* row, std::int64_t words, std::int64_t pos) {
  auto word = [&](std::int64_t w) { return w >= 0 && w < words ? ToMemory(row[w]) : Word{0}; };
  const std::int64_t w = pos >= 0 ? pos / kWordBits : -((-pos + kWordBits - 1) / kWordBits);
  const int shift = static_cast<int>(pos - w * kWordBits);
  return shift == 0 ? word(w) : (word(w) << shift) | (word(w + 1) >> (kWordBits - shift));
}

// The first pixel in [from, to) of the given colour, or to.
std::int64_t FindNext(const Word* row, std::int64_t from, std::int64_t to, Colour colour) {
  const Word flip = colour == Colour::Black ? ~Word{0} : 0;
  std::int64_t w = from / kWordBits;
  Word bits = (ToMemory(row[w]) ^ flip) & (~Word{0} >> (from % kWordBits));
  const std::int64_t last = (to - 1) / kWordBits;
  while (bits == 0) {
    if (++w > last) return to;
    bits = ToMemory(row[w]) ^ flip;
  }
  return std::min(to, w * kWordBits + __builtin_clzll(bits));
}

// Room kept free beside a raster for the line pattern, the glyphs, the preview and file buffers.
constexpr std::uint64_t kReserveBytes = std::uint64_t{64} << 20;

std::uint64_t ReadNumber(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t value = 0;
  // "max" (no limit) reads as nothing, which the callers take as no limit.
  return in >> value ? value : std::numeric_limits<std::uint64_t>::max();
}

// What the machine could still give: its available memory, capped by this process's control
// group, whose limit a container enforces by killing the process rather than failing malloc.
std::uint64_t SystemAvailableBytes() {
  std::uint64_t available = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  while (meminfo >> key >> kilobytes) {
    if (key == "MemAvailable:") {
      available = kilobytes * 1024;
      break;
    }
    meminfo.ignore(256, '\n');
  }
  // An address-space limit (ulimit -v) makes allocations fail long before the machine runs out:
  // what is left of it, beside what the process already maps, counts as well.
  struct rlimit address_space;
  if (::getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t mapped_pages = 0;
    statm >> mapped_pages;
    const std::uint64_t mapped = mapped_pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t limit = address_space.rlim_cur;
    available = std::min<std::uint64_t>(available, limit > mapped ? limit - mapped : 0);
  }
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    const std::size_t colon = line.find(':'), path = line.find(':', colon + 1) + 1;
    const std::string controllers = line.substr(colon + 1, path - colon - 2);
    std::string limit, usage;
    if (controllers.empty()) {
      limit = "/sys/fs/cgroup" + line.substr(path) + "/memory.max";
      usage = "/sys/fs/cgroup" + line.substr(path) + "/memory.current";
    } else if (controllers == "memory") {
      limit = "/sys/fs/cgroup/memory" + line.substr(path) + "/memory.limit_in_bytes";
      usage = "/sys/fs/cgroup/memory" + line.substr(path) + "/memory.usage_in_bytes";
    } else {
      continue;
    }
    const std::uint64_t max = ReadNumber(limit), used = ReadNumber(usage);
    if (max != std::numeric_limits<std::uint64_t>::max() && used != std::numeric_limits<std::uint64_t>::max())
      available = std::min(available, max > used ? max - used : 0);
  }
  return available;
}

[[noreturn]] void OutOfResources() { throw ResourceError(ResourceError::kOutOfSystemResources); }


// Checked before allocating: an allocation the machine cannot back would only fail later, when
// touched. Small rasters (the line pattern, a preview) are not worth reading the system's figures
// for. `freed` is memory the new raster takes the place of.
void CheckFits(std::uint64_t bytes, std::uint64_t beside, std::uint64_t freed) {
  if (bytes < kHugePage && beside == 0) return;
  std::uint64_t needed = 0;
  if (__builtin_add_overflow(bytes, beside, &needed) || __builtin_add_overflow(needed, kReserveBytes, &needed) ||
      needed > SystemAvailableBytes() + freed)
    OutOfResources();
}

// Which source columns fall on destination column j when S source columns are stretched over W
// destination columns: [floor(j S / W), floor((j + 1) S / W)) when shrinking, the single column
// floor(j S / W) when growing. These give the destination columns touching source columns [a, b).
// Both are ceil(n W / S) plus a constant: FirstTouching(a) is ceil((a + 1) W / S) - 1 when
// shrinking and ceil(a W / S) when growing; LastTouching(b) is ceil(b W / S) - 1.
template <typename Int>
struct StretchMap {
  Int S, W;
  std::int64_t FirstTouching(std::int64_t a) const { return S >= W ? CeilDiv(a + 1) - 1 : CeilDiv(a); }
  std::int64_t LastTouching(std::int64_t b) const { return CeilDiv(b) - 1; }
  std::int64_t CeilDiv(std::int64_t n) const { return static_cast<std::int64_t>((n * W + S - 1) / S); }
  // The first source column falling on destination column j: floor(j S / W).
  std::int64_t FirstSource(std::int64_t j) const { return static_cast<std::int64_t>(j * S / W); }
};

}  // namespace

std::uint64_t RasterBytes(std::int64_t width, std::int64_t height) {
  const std::uint64_t stride = (static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)) + 63) / 64;
  std::uint64_t words = 0, bytes = 0;
  if (__builtin_mul_overflow(stride, static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0)), &words) ||
      __builtin_mul_overflow(words, std::uint64_t{8}, &bytes))
    OutOfResources();
  return bytes;
}

void CheckRasterFits(std::int64_t width, std::int64_t height, std::uint64_t beside_bytes) {
  CheckFits(RasterBytes(width, height), beside_bytes, 0);
}

Raster::Raster(std::int64_t width, std::int64_t height) { SetSize(width, height); }

Raster::~Raster() { std::free(words_); }

Raster::Raster(Raster&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_words_(std::exchange(other.stride_words_, 0)),
      words_(std::exchange(other.words_, nullptr)),
      capacity_words_(std::exchange(other.capacity_words_, 0)) {}

Raster& Raster::operator=(Raster&& other) noexcept {
  if (this != &other) {
    std::free(words_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_words_ = std::exchange(other.stride_words_, 0);
    words_ = std::exchange(other.words_, nullptr);
    capacity_words_ = std::exchange(other.capacity_words_, 0);
    brush = other.brush;
  }
  return *this;
}

void Raster::SetSize(std::int64_t width, std::int64_t height) {
  width = std::max<std::int64_t>(width, 0);
  height = std::max<std::int64_t>(height, 0);
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 63) / 64;
  const std::uint64_t bytes = RasterBytes(width, height), words = bytes / 8;
  if (words > capacity_words_) {
    CheckFits(bytes, 0, capacity_words_ * 8);
    std::free(words_);
    words_ = nullptr;
    capacity_words_ = 0;
    width_ = height_ = 0;
    stride_words_ = 0;
    // Large pages make the first touch of a big page several times cheaper; small rasters come
    // from the ordinary heap, which reuses their memory from call to call.
    const std::size_t alignment = bytes >= kHugePage ? kHugePage : 64;
    const std::size_t rounded = std::max<std::size_t>((bytes + alignment - 1) / alignment * alignment, alignment);
    void* memory = std::aligned_alloc(alignment, rounded);
    if (!memory) OutOfResources();
    if (alignment == kHugePage) madvise(memory, rounded, MADV_HUGEPAGE);
    words_ = static_cast<Word*>(memory);
    capacity_words_ = rounded / 8;
  }
  width_ = width;
  height_ = height;
  stride_words_ = stride;
}

const std::uint8_t* Raster::Row(std::int64_t y) const {
  return reinterpret_cast<const std::uint8_t*>(RowWords(y));
}

std::uint8_t* Raster::Row(std::int64_t y) { return reinterpret_cast<std::uint8_t*>(RowWords(y)); }

Colour Raster::Pixel(std::int64_t x, std::int64_t y) const {
  return (Row(y)[x / 8] >> (7 - x % 8)) & 1 ? Colour::White : Colour::Black;
}

void Raster::SetPixel(std::int64_t x, std::int64_t y, Colour colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
  std::uint8_t& byte = Row(y)[x / 8];
  byte = colour == Colour::White ? (byte | bit) : (byte & ~bit);
}

void Raster::FillRect(const Rect& rect) {
  const std::int64_t x1 = std::max<std::int64_t>(rect.x1, 0), x2 = std::min(rect.x2, width_);
  const std::int64_t y1 = std::max<std::int64_t>(rect.y1, 0), y2 = std::min(rect.y2, height_);
  if (x1 >= x2 || y1 >= y2) return;
  if (x1 == 0 && x2 == width_) {
    // Whole rows, padding included, are one contiguous block.
    std::memset(RowWords(y1), brush == Colour::White ? 0xFF : 0x00,
                static_cast<std::size_t>(y2 - y1) * stride_words_ * sizeof(Word));
    return;
  }
  const Span span(x1, x2);
  for (std::int64_t y = y1; y < y2; ++y) SetSpan(RowWords(y), span, brush);
}

void Raster::Rectangle(const Rect& r) {
  if (r.x1 >= r.x2 || r.y1 >= r.y2) return;
  if (brush == Colour::Black) return FillRect(r);
  const Colour inside = brush;
  FillRect({r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1});
  brush = Colour::Black;
  FillRect({r.x1, r.y1, r.x2, r.y1 + 1});
  FillRect({r.x1, r.y2 - 1, r.x2, r.y2});
  FillRect({r.x1, r.y1, r.x1 + 1, r.y2});
  FillRect({r.x2 - 1, r.y1, r.x2, r.y2});
  brush = inside;
}

void Raster::CopyRect(const Rect& dest, const Raster& source, const Rect& src) {
  if (dest.y1 >= dest.y2) return;
  PutRows(Stretched(dest.x1, dest.x2, source, src), dest.y1, dest.y2);
}

StretchedRow Raster::Stretched(std::int64_t x1, std::int64_t x2, const Raster& source, const Rect& src) const {
  StretchedRow row;
  row.width = width_;
  const std::int64_t S = src.x2 - src.x1, W = x2 - x1;
  if (S <= 0 || W <= 0 || src.y1 < 0 || src.y1 >= source.height_) return row;
  // 64-bit arithmetic when every product of the mapping fits, which is every real chart.
  const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 4;
  if (S < limit / W && W < limit / S) {
    Stretch(row, x1, x2, source, src, StretchMap<std::int64_t>{S, W});
  } else {
    Stretch(row, x1, x2, source, src, StretchMap<__int128>{S, W});
  }
  return row;
}

template <typename Map>
void Raster::Stretch(StretchedRow& row, std::int64_t x1, std::int64_t x2, const Raster& source, const Rect& src,
                     const Map& map) const {
  const std::int64_t S = src.x2 - src.x1, W = x2 - x1;
  // Source columns (relative to src.x1) that exist, and the destination columns they reach.
  const std::int64_t valid_from = std::max<std::int64_t>(0, -src.x1);
  const std::int64_t valid_to = std::min<std::int64_t>(S, source.width_ - src.x1);
  if (valid_from >= valid_to) return;
  const std::int64_t j_from = std::max({map.FirstTouching(valid_from), -x1, std::int64_t{0}});
  const std::int64_t j_to = std::min({map.LastTouching(valid_to) + 1, width_ - x1, W});
  if (j_from >= j_to) return;

  // White, then every black source run widened onto it.
  row.words.assign(stride_words_, 0);
  row.x1 = x1 + j_from;
  row.x2 = x1 + j_to;
  Word* const words = row.words.data();
  SetSpan(words, Span(row.x1, row.x2), Colour::White);
  const Word* source_row = source.RowWords(src.y1);
  const std::int64_t end = src.x1 + valid_to;
  // Where many source columns fall on each destination column, those before column j2's first
  // fall on columns already black and are skipped: a copy then costs a step per destination
  // column, not per source run (a narrow strip of a dense pattern holds thousands of runs).
  const bool skip = S / 64 >= W;
  // Runs that end before the source column under the first destination column drawn cannot reach
  // it: a band of a wide page starts there, not at the pattern's start.
  const std::int64_t start = src.x1 + std::max(valid_from, map.FirstSource(j_from));
  for (std::int64_t a = FindNext(source_row, start, end, Colour::Black); a < end;) {
    const std::int64_t b = FindNext(source_row, a, end, Colour::White);
    const std::int64_t j1 = std::max(map.FirstTouching(a - src.x1), j_from);
    const std::int64_t j2 = std::min(map.LastTouching(b - src.x1) + 1, j_to);
    SetSpan(words, x1 + j1, x1 + j2, Colour::Black);
    if (j2 >= j_to) break;
    const std::int64_t next = skip ? std::max(b, src.x1 + map.FirstSource(j2)) : b;
    a = next < end ? FindNext(source_row, next, end, Colour::Black) : end;
  }
}

void Raster::PutRows(const StretchedRow& row, std::int64_t y1, std::int64_t y2) {
  if (row.x1 >= row.x2 || row.width != width_) return;
  const Span span(row.x1, row.x2);
  for (std::int64_t y = std::max<std::int64_t>(y1, 0); y < std::min(y2, height_); ++y)
    CopySpan(RowWords(y), row.words.data(), span);
}

void Raster::Draw(std::int64_t x, std::int64_t y, const Raster& picture) {
  const std::int64_t x1 = std::max<std::int64_t>(x, 0), x2 = std::min(x + picture.width_, width_);
  const std::int64_t y1 = std::max<std::int64_t>(y, 0), y2 = std::min(y + picture.height_, height_);
  if (x1 >= x2 || y1 >= y2) return;
  const std::int64_t source_words = static_cast<std::int64_t>(picture.stride_words_);
  const Span span(x1, x2);
  for (std::int64_t row = y1; row < y2; ++row) {
    Word* dst = RowWords(row);
    const Word* src = picture.RowWords(row - y);
    for (std::int64_t w = span.first; w <= span.last; ++w) {
      const Word mask = w == span.first ? span.first_mask : (w == span.last ? span.last_mask : ~Word{0});
      const Word bits = ToMemory(Load64(src, source_words, w * kWordBits - x));
      dst[w] = (dst[w] & ~mask) | (bits & mask);
    }
  }
}

}  // namespace chart
