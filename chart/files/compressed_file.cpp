#include "files/compressed_file.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <sstream>
#include <utility>

#include "files/compressed_writer.h"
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

// ---- Tags -------------------------------------------------------------------------------------

// Software and DateTime as Tagwright writes them: taken from a header it writes into memory.
struct Stamp {
  std::string software, date_time;
};

Stamp TagwrightStamp() {
  std::stringbuf header;
  using namespace tagwright;
  stif0(header, kBilevel, 1, 1, kResolutionDenominator, kResolutionDenominator);
  const std::string bytes = header.str();
  return {bytes.substr(SoftwareOffset(kBilevel), kSoftwareLength),
          bytes.substr(DateTimeOffset(kBilevel), kDateTimeLength)};
}

// The values of the TIFF Compression tag.
std::uint16_t CompressionTag(Compression method) {
  switch (method) {
    case Compression::None: return 1;
    case Compression::Deflate: return 8;  // Adobe's deflate
    case Compression::Lzw: return 5;
    case Compression::PackBits: return 32773;
    case Compression::G4: return 4;
  }
  return 1;
}

// ---- The module -------------------------------------------------------------------------------

// The rows and the progress, called from the module; an exception stops the job and is raised
// again once the module has let go of everything.
struct RowSource {
  PageRows& rows;
  const SaveProgress& progress;
  Extended percent_per_row;
  std::exception_ptr failure;
  int shown = -1;  // the bar is told only when it moves

  static int MakeRow(void* context, std::int64_t y, std::uint8_t* out) {
    RowSource& source = *static_cast<RowSource*>(context);
    try {
      if (source.progress) {
        const int percent = static_cast<int>(Round(source.percent_per_row * y));
        if (percent != source.shown) source.progress(source.shown = percent);
      }
      source.rows.MakeFileRow(y, out);
      return 1;
    } catch (...) {
      source.failure = std::current_exception();
      return 0;
    }
  }
};

}  // namespace

std::string TiffModulePath() {
  std::string program(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", program.data(), program.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= program.size()) return PITCHGRID_TIFF_MODULE;
  program.resize(static_cast<std::size_t>(n));
  // Without "bin/..", so that messages name the module's own folder.
  return (std::filesystem::path(program).parent_path() / PITCHGRID_TIFF_MODULE).lexically_normal().string();
}

PitchgridTiffWrite LoadTiffModule(const std::string& path) {
  // Never closed: the module stays for the process once loaded, as a linked library would.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* why = module ? nullptr : ::dlerror();
  void* entry = module ? ::dlsym(module, "pitchgrid_tiff_write") : nullptr;
  if (module && !entry) why = ::dlerror();
  if (!entry)
    throw FileError("Cannot load the TIFF module \"" + path + "\" that writes compressed charts: " +
                    (why ? why : "no reason given"));
  return reinterpret_cast<PitchgridTiffWrite>(entry);
}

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
  CheckCompressedChart(width, height, FileResolution{dpi, dpi});
}

void CheckCompressedChart(std::int64_t width, std::int64_t height, const FileResolution& dpi) {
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

namespace {

// The job as the module takes it, and its outcome as this system's errors.
void WriteThroughModule(int threads, int fd, const std::string& path_for_messages, PageRows& rows, const FileResolution& dpi,
                        Compression method, const SaveProgress& progress) {
#ifdef PITCHGRID_TIFF_LINKED
  // The page is one program with libtiff linked in: there is no module to load.
  static const PitchgridTiffWrite write = pitchgrid_tiff_write;
#else
  static const PitchgridTiffWrite write = LoadTiffModule(TiffModulePath());  // tried again after a failure
#endif

  const Stamp stamp = TagwrightStamp();
  RowSource source{rows, progress, Divide(100, rows.Height()), nullptr};
  PitchgridTiffJob job{};
  job.interface = PITCHGRID_TIFF_INTERFACE;
  job.fd = fd;
  job.width = rows.Width();
  job.height = rows.Height();
  job.rows_per_strip = RowsPerStrip(rows.Width());
  job.big = NeedsBigTiff(rows.Width(), rows.Height());
  job.method = CompressionTag(method);
  job.x_resolution = static_cast<float>(dpi.x);
  job.y_resolution = static_cast<float>(dpi.y);
  job.software = stamp.software.c_str();
  job.date_time = stamp.date_time.c_str();
  job.threads = threads;
  job.context = &source;
  job.make_row = RowSource::MakeRow;
  PitchgridTiffOutcome outcome{};
  switch (write(&job, &outcome)) {
    case kPitchgridTiffWritten: return;
    case kPitchgridTiffWriteRefused:
      throw WriteError(outcome.write_errno != 0 ? std::strerror(outcome.write_errno) : "");
    case kPitchgridTiffOutOfMemory: throw ResourceError(ResourceError::kOutOfMemory);
    case kPitchgridTiffStopped:
      if (source.failure) std::rethrow_exception(source.failure);
      break;
  }
  throw FileError("Cannot write the compressed chart \"" + path_for_messages + "\": " + outcome.message);
}

}  // namespace

void WriteCompressedChartOn(int threads, int fd, const std::string& path_for_messages, PageRows& rows,
                            const FileResolution& dpi, Compression method, const SaveProgress& progress) {
  CheckCompressedChart(rows.Width(), rows.Height(), dpi);
  try {
    WriteThroughModule(threads, fd, path_for_messages, rows, dpi, method, progress);
  } catch (const std::bad_alloc&) {
    throw ResourceError(ResourceError::kOutOfMemory);
  }
}

void WriteCompressedChart(int fd, const std::string& path_for_messages, PageRows& rows, const FileResolution& dpi,
                          Compression method, const SaveProgress& progress) {
  WriteCompressedChartOn(-1, fd, path_for_messages, rows, dpi, method, progress);
}

void WriteCompressedChart(int fd, const std::string& path_for_messages, PageRows& rows, std::int32_t dpi,
                          Compression method, const SaveProgress& progress) {
  WriteCompressedChart(fd, path_for_messages, rows, FileResolution{dpi, dpi}, method, progress);
}

}  // namespace chart
