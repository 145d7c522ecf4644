#include "files/compressed_file.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "parameters/buffer.h"
#include "parameters/errors.h"
#include "parameters/extended.h"
#include "tagwright.h"

namespace chart {
namespace {

// ---- Sizes ----------------------------------------------------------------------------------

// Raw bytes of rows a strip holds: small enough for any reader to take a strip whole.
constexpr std::uint64_t kStripBytes = std::uint64_t{256} << 10;
constexpr std::uint64_t kClassicLimit = std::numeric_limits<std::uint32_t>::max();
// Header, directory and tag values, with room to spare.
constexpr std::uint64_t kDirectoryBytes = std::uint64_t{64} << 10;

std::uint64_t RowBytesOf(std::int64_t width) { return (static_cast<std::uint64_t>(width) + 7) / 8; }

std::uint32_t RowsPerStrip(std::int64_t width) {
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, kStripBytes / std::max<std::uint64_t>(RowBytesOf(width), 1)));
}

// ---- The file under libtiff -------------------------------------------------------------------

// What libtiff reads and writes through: the caller's descriptor, the first write the system
// refused, and libtiff's error messages, gathered instead of printed.
struct Sink {
  explicit Sink(int descriptor) : fd(descriptor) {}
  int fd;
  bool write_failed = false;
  int write_errno = 0;
  std::string errors;
};

Sink& SinkOf(thandle_t handle) { return *static_cast<Sink*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
  ssize_t n;
  do n = ::read(SinkOf(handle).fd, data, static_cast<std::size_t>(size));
  while (n < 0 && errno == EINTR);
  return n;
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  Sink& sink = SinkOf(handle);
  const char* p = static_cast<const char*>(data);
  tmsize_t left = size;
  while (left > 0) {
    const ssize_t n = ::write(sink.fd, p, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!sink.write_failed) sink.write_errno = n < 0 ? errno : 0;
      sink.write_failed = true;
      return -1;
    }
    p += n;
    left -= n;
  }
  return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  const off_t at = ::lseek(SinkOf(handle).fd, static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

toff_t SizeProc(thandle_t handle) {
  struct stat status;
  return ::fstat(SinkOf(handle).fd, &status) == 0 ? static_cast<toff_t>(status.st_size) : 0;
}

// The descriptor belongs to the caller.
int CloseProc(thandle_t) { return 0; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int CollectError(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string& errors = static_cast<Sink*>(user_data)->errors;
  if (errors.empty()) errors = std::string(module ? module : "") + (module ? ": " : "") + text;
  return 1;  // handled: nothing goes on to libtiff's printing handler
}

// Nothing libtiff warns about while writing changes the file.
int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCleanup {
  void operator()(TIFF* tif) const { TIFFCleanup(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCleanup>;

[[noreturn]] void Fail(const Sink& sink, const std::string& path) {
  if (sink.write_failed) throw WriteError(sink.write_errno != 0 ? std::strerror(sink.write_errno) : "");
  throw FileError("Cannot write the compressed chart \"" + path + "\": " +
                  (sink.errors.empty() ? std::string("libtiff gave no reason") : sink.errors));
}

TiffFile Open(Sink& sink, const std::string& path, bool big) {
  struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
  };
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) throw ResourceError(ResourceError::kOutOfMemory);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CollectError, &sink);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, &sink);
  TiffFile tif(TIFFClientOpenExt(path.c_str(), big ? "w8" : "w", &sink, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, options.get()));
  if (!tif) Fail(sink, path);
  return tif;
}

// ---- Tags -------------------------------------------------------------------------------------

// Software and DateTime as Tagwright writes them: taken from a header it writes into memory.
struct Stamp {
  std::string software, date_time;
};

Stamp TagwrightStamp() {
  std::stringbuf header;
  stif0(header, 0, 1, 1, 10000, 10000);
  const std::string bytes = header.str();
  return {bytes.substr(222, 58), bytes.substr(282, 19)};
}

std::uint16_t CompressionTag(Compression method) {
  switch (method) {
    case Compression::None: return COMPRESSION_NONE;
    case Compression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
    case Compression::Lzw: return COMPRESSION_LZW;
    case Compression::PackBits: return COMPRESSION_PACKBITS;
    case Compression::G4: return COMPRESSION_CCITTFAX4;
  }
  return COMPRESSION_NONE;
}

bool SetTags(TIFF* tif, const PageRows& rows, std::int32_t dpi, Compression method) {
  const Stamp stamp = TagwrightStamp();
  const float resolution = static_cast<float>(dpi);
  return TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) &&
         TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(rows.Width())) &&
         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows.Height())) &&
         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, CompressionTag(method)) &&
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
         TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
         TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, RowsPerStrip(rows.Width())) &&
         TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolution) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolution) &&
         TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
         TIFFSetField(tif, TIFFTAG_SOFTWARE, stamp.software.c_str()) &&
         TIFFSetField(tif, TIFFTAG_DATETIME, stamp.date_time.c_str());
}

}  // namespace

Compression ParseCompression(std::string_view text) {
  static constexpr std::pair<std::string_view, Compression> kWords[] = {
      {"none", Compression::None}, {"deflate", Compression::Deflate}, {"lzw", Compression::Lzw},
      {"packbits", Compression::PackBits}, {"g4", Compression::G4}};
  for (const auto& [word, method] : kWords)
    if (text == word) return method;
  throw ChartError("'" + std::string(text) + "' is not a compression method: use none, deflate, lzw, packbits or g4",
                   ChartError::Kind::UnknownWord);
}

void CheckCompressedChart(std::int64_t width, std::int64_t height, std::int32_t dpi) {
  CheckChartFile(std::min<std::int64_t>(width, 1), std::min<std::int64_t>(height, 1), dpi);
  if (static_cast<std::uint64_t>(width) > kClassicLimit || static_cast<std::uint64_t>(height) > kClassicLimit)
    throw FileError("The chart is too large for a TIFF file: a side passes 4294967295 pixels",
                    FileError::Kind::TiffSideTooLarge);
}

bool NeedsBigTiff(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const unsigned __int128 raw = static_cast<unsigned __int128>(RowBytesOf(width)) * static_cast<std::uint64_t>(height);
  const std::uint64_t strips = (static_cast<std::uint64_t>(height) + RowsPerStrip(width) - 1) / RowsPerStrip(width);
  // A page that does not compress may still grow: PackBits by a byte in 128, deflate by less.
  const unsigned __int128 bound = raw + raw / 64 + strips * 8 + kDirectoryBytes;
  return bound > kClassicLimit;
}

void WriteCompressedChart(int fd, const std::string& path_for_messages, PageRows& rows, std::int32_t dpi,
                          Compression method, const SaveProgress& progress) {
  CheckCompressedChart(rows.Width(), rows.Height(), dpi);
  Sink sink(fd);
  const TiffFile tif = Open(sink, path_for_messages, NeedsBigTiff(rows.Width(), rows.Height()));
  if (!SetTags(tif.get(), rows, dpi, method)) Fail(sink, path_for_messages);

  const std::size_t row_bytes = rows.RowBytes();
  std::vector<std::uint8_t> row = Buffer<std::uint8_t>(row_bytes);
  const Extended percent_per_row = Divide(100, rows.Height());
  for (std::int64_t y = 0; y < rows.Height(); ++y) {
    if (progress) progress(static_cast<int>(Round(percent_per_row * y)));
    rows.MakeFileRow(y, row.data());
    if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) Fail(sink, path_for_messages);
  }
  if (!TIFFWriteDirectory(tif.get())) Fail(sink, path_for_messages);
}

}  // namespace chart
