#include "files/compressed_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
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
#ifndef PITCHGRID_TIFF_LINKED
#include "files/module_digest.h"
#include "tiff_module_digest.h"
#endif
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
  try {
    stif0(header, kBilevel, 1, 1, kResolutionDenominator, kResolutionDenominator);
  } catch (const StreamWriteError&) {
    throw WriteError("");  // memory that took no more
  }
  const std::string bytes = WithChartDate(header.str());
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
  RowProgress told;
  std::exception_ptr failure;

  static int MakeRow(void* context, std::int64_t y, std::uint8_t* out) {
    RowSource& source = *static_cast<RowSource*>(context);
    try {
      source.told.BeforeRow(y);
      source.rows.MakeFileRow(y, out);
      return 1;
    } catch (...) {
      source.failure = std::current_exception();
      return 0;
    }
  }
};

// The module's entry, loaded on first use; tried again after a failure.
PitchgridTiffWrite ModuleEntry() {
#ifdef PITCHGRID_TIFF_LINKED
  // The page is one program with libtiff linked in: there is no module to load.
  return pitchgrid_tiff_write;
#else
  static const PitchgridTiffWrite write = LoadTiffModule(TiffModulePath());
  return write;
#endif
}

}  // namespace

std::string TiffModulePath(const char* self) {
  std::string program(PATH_MAX, '\0');
  const ssize_t n = ::readlink(self, program.data(), program.size());
  // Where the program cannot tell its own place, the place it was built to be installed in:
  // never a path relative to whatever folder it was started from.
  if (n <= 0 || static_cast<std::size_t>(n) >= program.size() || program[0] != '/') return PITCHGRID_TIFF_MODULE_INSTALLED;
  program.resize(static_cast<std::size_t>(n));
  // Without "bin/..", so that messages name the module's own folder.
  return (std::filesystem::path(program).parent_path() / PITCHGRID_TIFF_MODULE).lexically_normal().string();
}

namespace {

[[noreturn]] void CannotLoad(const std::string& path, const std::string& why) {
  throw FileError("Cannot load the TIFF module \"" + path + "\" that writes compressed charts: " + why,
                  FileError::Kind::TiffModule);
}

// What the loader will map must lie within the file: a truncated module would be mapped past its
// end, and the first touch of a page there kills the process (SIGBUS). So only a regular file of
// this machine's shared-library kind whose headers and segments all lie within it is loaded; it is
// opened without waiting, so a FIFO in its place is refused rather than waited on.
void CheckModuleFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) CannotLoad(path, std::strerror(errno));
  struct stat st;
  ElfW(Ehdr) header{};
  std::string why;
  if (::fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "it is not a regular file";
  else if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
           std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_type != ET_DYN ||
           header.e_phentsize != sizeof(ElfW(Phdr)))
    why = "it is not a shared library of this machine";
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto within = [&](std::uint64_t offset, std::uint64_t count, std::uint64_t each) {
    return offset <= size && count <= (size - offset) / std::max<std::uint64_t>(each, 1);
  };
  if (why.empty() && !within(header.e_phoff, header.e_phnum, sizeof(ElfW(Phdr)))) why = "it is truncated";
  for (int i = 0; why.empty() && i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    if (::pread(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment)) !=
        static_cast<ssize_t>(sizeof segment))
      why = "it is truncated";
    else if (segment.p_type == PT_LOAD && !within(segment.p_offset, segment.p_filesz, 1))
      why = "it is truncated (" + std::to_string(size) + " bytes, where its contents reach " +
            std::to_string(segment.p_offset + segment.p_filesz) + ")";
  }
  if (why.empty() && header.e_shoff != 0 && !within(header.e_shoff, header.e_shnum, header.e_shentsize))
    why = "it is truncated";
#ifndef PITCHGRID_TIFF_LINKED
  // Whole, yet damaged within (a flipped byte in its code would crash or run astray).
  if (why.empty() && MappedDigest(fd) != std::optional<std::uint32_t>(PITCHGRID_TIFF_MODULE_DIGEST))
    why = "its contents are not those it was built with (it is damaged, or of another build)";
#endif
  ::close(fd);
  if (!why.empty()) CannotLoad(path, why);
}

}  // namespace

PitchgridTiffWrite LoadTiffModule(const std::string& path) {
  CheckModuleFile(path);
  // Never closed: the module stays for the process once loaded, as a linked library would.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* why = module ? nullptr : ::dlerror();
  void* entry = module ? ::dlsym(module, "pitchgrid_tiff_write") : nullptr;
  if (module && !entry) why = ::dlerror();
  if (!entry) CannotLoad(path, why ? why : "no reason given");
  return reinterpret_cast<PitchgridTiffWrite>(entry);
}

void LoadTiffModule() { ModuleEntry(); }

Compression ParseCompression(std::string_view text) {
  static constexpr std::pair<std::string_view, Compression> kWords[] = {
      {"none", Compression::None}, {"deflate", Compression::Deflate}, {"lzw", Compression::Lzw},
      {"packbits", Compression::PackBits}, {"g4", Compression::G4}};
  for (const auto& [word, method] : kWords)
    if (text == word) return method;
  throw ChartError("'" + std::string(text) + "' is not a compression method: use none, deflate, lzw, packbits or g4",
                   ChartError::Kind::UnknownWord);
}

CompressedChartSize CheckCompressedChart(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                         Orientation orientation) {
  CheckChartFile(std::min<std::int64_t>(width, 1), std::min<std::int64_t>(height, 1), dpi, orientation);
  if (static_cast<std::uint64_t>(width) > kClassicLimit || static_cast<std::uint64_t>(height) > kClassicLimit)
    throw FileError("The chart is too large for a TIFF file: a side passes 4294967295 pixels",
                    FileError::Kind::TiffSideTooLarge);
  return {width, height, dpi, orientation};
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
void WriteThroughModule(int threads, int fd, const std::string& path_for_messages, PageRows& rows,
                        const CompressedChartSize& file, Compression method, const SaveProgress& progress) {
  const PitchgridTiffWrite write = ModuleEntry();

  const Stamp stamp = TagwrightStamp();
  RowSource source{rows, RowProgress(progress, rows.Height()), nullptr};
  PitchgridTiffJob job{};
  job.interface = PITCHGRID_TIFF_INTERFACE;
  job.fd = fd;
  job.width = rows.Width();
  job.height = rows.Height();
  job.rows_per_strip = RowsPerStrip(rows.Width());
  job.big = NeedsBigTiff(rows.Width(), rows.Height());
  job.method = CompressionTag(method);
  job.x_resolution = static_cast<float>(file.XDpi());
  job.y_resolution = static_cast<float>(file.YDpi());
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

void WriteChecked(int threads, Sink& sink, const std::string& path_for_messages, PageRows& rows,
                  const CompressedChartSize& file, Compression method, const SaveProgress& progress) {
  RequireRowsOf(rows, file.Width(), file.Height());
  try {
    WriteThroughModule(threads, sink.SeekableDescriptor(), path_for_messages, rows, file, method, progress);
  } catch (const std::bad_alloc&) {
    throw ResourceError(ResourceError::kOutOfMemory);
  }
}

}  // namespace

void WriteCompressedChartOn(int threads, Sink& sink, const std::string& path_for_messages, PageRows& rows,
                            const Resolution& dpi, Orientation orientation, Compression method,
                            const SaveProgress& progress) {
  const CompressedChartSize file = CheckCompressedChart(rows.Width(), rows.Height(), dpi, orientation);
  WriteChecked(threads, sink, path_for_messages, rows, file, method, progress);
}

void WriteCompressedChart(Sink& sink, const std::string& path_for_messages, PageRows& rows,
                          const CompressedChartSize& file, Compression method, const SaveProgress& progress) {
  WriteChecked(-1, sink, path_for_messages, rows, file, method, progress);
}

void WriteCompressedChart(Sink& sink, const std::string& path_for_messages, PageRows& rows, const Resolution& dpi,
                          Orientation orientation, Compression method, const SaveProgress& progress) {
  WriteCompressedChartOn(-1, sink, path_for_messages, rows, dpi, orientation, method, progress);
}

}  // namespace chart
