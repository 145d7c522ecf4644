// The compressed chart file through libtiff, strips encoded on every core. Each strip is encoded
// whole, by one of several encoders that each own a TIFF kept in memory (libtiff's handles are not
// shared between threads), and the caller's thread writes the encoded strips into the file in
// order, raw, so the file holds the same strips and tags as one encoded row by row.
#include "files/tiff_module.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "files/quiet_thread.h"

namespace {

// ---- Failures -----------------------------------------------------------------------------------

// The first failure of a job, from whichever thread met it.
struct Failure {
  int result = kPitchgridTiffWritten;
  int write_errno = 0;
  std::string message;
};

// libtiff names a failed allocation in words of its own or of its codecs; these are all of them.
bool SaysOutOfMemory(const char* text) {
  static const char* const kWords[] = {"insufficient memory", "Out of memory", "out of memory", "No space for",
                                       "Cannot allocate", "Failed to allocate", "Not enough memory",
                                       "memory usage limit", "cannot allocate memory"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](const char* word) { return std::strstr(text, word) != nullptr; });
}

// libtiff's messages, gathered instead of printed; the first one tells why a call failed.
struct Messages {
  std::string first;
  bool out_of_memory = false;
};

// Called from libtiff's C code, so nothing may be thrown: the message is made on the stack.
int CollectError(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  char text[512];
  int n = module ? std::snprintf(text, sizeof text, "%s: ", module) : 0;
  if (n < 0 || n >= static_cast<int>(sizeof text)) n = 0;
  std::vsnprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, args);
  Messages& messages = *static_cast<Messages*>(user_data);
  if (SaysOutOfMemory(text)) messages.out_of_memory = true;
  if (messages.first.empty()) {
    try {
      messages.first = text;
    } catch (const std::bad_alloc&) {
      messages.out_of_memory = true;
    }
  }
  return 1;  // handled: nothing goes on to libtiff's printing handler
}

// Nothing libtiff warns about while writing changes the file.
int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCleanup {
  void operator()(TIFF* tif) const { TIFFCleanup(tif); }
};
using Tiff = std::unique_ptr<TIFF, TiffCleanup>;

Tiff OpenTiff(const char* name, const char* mode, thandle_t handle, Messages& messages, TIFFReadWriteProc read,
              TIFFReadWriteProc write, TIFFSeekProc seek, TIFFSizeProc size) {
  struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
  };
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CollectError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, &messages);
  const auto close = [](thandle_t) { return 0; };  // the descriptor or buffer belongs to the caller
  const auto map = [](thandle_t, void**, toff_t*) { return 0; };
  const auto unmap = [](thandle_t, void*, toff_t) {};
  return Tiff(TIFFClientOpenExt(name, mode, handle, read, write, seek, close, size, map, unmap, options.get()));
}

bool SetGeometry(TIFF* tif, const PitchgridTiffJob& job) {
  return TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) &&
         TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(job.width)) &&
         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(job.height)) &&
         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, job.method) &&
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
         TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
         TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, job.rows_per_strip);
}

// ---- The file -----------------------------------------------------------------------------------

// The caller's descriptor, and the first write the system refused.
struct FileSink {
  int fd;
  bool write_failed = false;
  int write_errno = 0;
  Messages messages;
  bool abandoned = false;  // a job that failed: libtiff's closing flush writes nothing more
};

FileSink& FileOf(thandle_t handle) { return *static_cast<FileSink*>(handle); }

tmsize_t FileRead(thandle_t handle, void* data, tmsize_t size) {
  ssize_t n;
  do n = ::read(FileOf(handle).fd, data, static_cast<std::size_t>(size));
  while (n < 0 && errno == EINTR);
  return n;
}

tmsize_t FileWrite(thandle_t handle, void* data, tmsize_t size) {
  FileSink& sink = FileOf(handle);
  if (sink.abandoned) return -1;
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

toff_t FileSeek(thandle_t handle, toff_t offset, int whence) {
  const off_t at = ::lseek(FileOf(handle).fd, static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

toff_t FileSize(thandle_t handle) {
  struct stat status;
  return ::fstat(FileOf(handle).fd, &status) == 0 ? static_cast<toff_t>(status.st_size) : 0;
}

Failure FileFailure(const FileSink& sink) {
  if (sink.write_failed) return {kPitchgridTiffWriteRefused, sink.write_errno, {}};
  if (sink.messages.out_of_memory) return {kPitchgridTiffOutOfMemory, 0, {}};
  return {kPitchgridTiffRefused, 0, sink.messages.first.empty() ? "libtiff gave no reason" : sink.messages.first};
}

// ---- An encoder ---------------------------------------------------------------------------------

// A TIFF of the chart's geometry that lives in memory: a strip written into it comes out as the
// bytes libtiff appends, which are the strip's encoded form. Only the bytes of the strip being
// encoded are kept; the offsets run on as if the file grew, so libtiff always appends.
class Encoder {
public:
  explicit Encoder(const PitchgridTiffJob& job) {
    out_ = &scratch_;
    tif_ = OpenTiff("memory", "w8", this, messages_, Read, Write, Seek, Size);
    ready_ = tif_ && SetGeometry(tif_.get(), job);
  }

  // Encodes strip, raw bytes long, into encoded (replacing what it held).
  void Encode(std::uint32_t strip, std::uint8_t* raw, std::size_t bytes, std::vector<std::uint8_t>& encoded) {
    if (!ready_) throw Failed();
    encoded.clear();
    out_ = &encoded;
    base_ = end_;
    position_ = end_;
    const tmsize_t done = TIFFWriteEncodedStrip(tif_.get(), strip, raw, static_cast<tmsize_t>(bytes));
    out_ = &scratch_;
    if (done != static_cast<tmsize_t>(bytes) || failed_alloc_) throw Failed();  // a codec's failure returns 0
    const std::uint64_t offset = TIFFGetStrileOffset(tif_.get(), strip);
    const std::uint64_t count = TIFFGetStrileByteCount(tif_.get(), strip);
    if (offset < base_ || offset - base_ + count > encoded.size()) {
      messages_.first = "the encoded strip lies outside what the encoder wrote";
      throw Failed();
    }
    if (offset != base_) encoded.erase(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(offset - base_));
    encoded.resize(static_cast<std::size_t>(count));
  }

  ~Encoder() {
    closing_ = true;
    tif_.reset();
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Why the last call failed.
  Failure Why() const {
    if (failed_alloc_ || messages_.out_of_memory) return {kPitchgridTiffOutOfMemory, 0, {}};
    return {kPitchgridTiffRefused, 0, messages_.first.empty() ? "libtiff gave no reason" : messages_.first};
  }

  struct Failed {};

private:
  static Encoder& Of(thandle_t handle) { return *static_cast<Encoder*>(handle); }
  static tmsize_t Read(thandle_t, void*, tmsize_t) { return 0; }
  static tmsize_t Write(thandle_t handle, void* data, tmsize_t size) {
    Encoder& e = Of(handle);
    // Before the strip being encoded, or the directory libtiff writes as the handle goes: unwanted.
    if (e.closing_ || e.position_ < e.base_) return -1;
    const std::size_t at = static_cast<std::size_t>(e.position_ - e.base_);
    const std::size_t n = static_cast<std::size_t>(size);
    try {
      if (e.out_->size() < at + n) e.out_->resize(at + n);
    } catch (const std::bad_alloc&) {
      e.failed_alloc_ = true;
      return -1;
    }
    std::memcpy(e.out_->data() + at, data, n);
    e.position_ += n;
    e.end_ = std::max(e.end_, e.position_);
    return size;
  }
  static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    Encoder& e = Of(handle);
    const std::uint64_t from = whence == SEEK_CUR ? e.position_ : whence == SEEK_END ? e.end_ : 0;
    e.position_ = from + offset;
    return e.position_;
  }
  static toff_t Size(thandle_t handle) { return Of(handle).end_; }

  Messages messages_;
  std::vector<std::uint8_t> scratch_;  // the header, and anything written between strips
  std::vector<std::uint8_t>* out_ = nullptr;
  std::uint64_t base_ = 0, position_ = 0, end_ = 0;
  bool failed_alloc_ = false;
  bool ready_ = false;
  bool closing_ = false;
  Tiff tif_;  // last: cleaned up before the buffers it writes into
};

// ---- The strips in flight -----------------------------------------------------------------------

// Raw and encoded bytes of one strip on its way from the rows to the file.
struct Slot {
  enum State { kFree, kFilled, kTaken, kEncoded } state = kFree;
  std::uint32_t strip = 0;
  std::size_t bytes = 0;
  bool repeat = false;  // the same rows as the strip before: the same encoded bytes, encoded once
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> encoded;
};

// Raw bytes in flight at most, besides the page: deep enough to keep a few cores busy.
constexpr std::uint64_t kInFlightBytes = std::uint64_t{24} << 20;
// Encoding threads at most, the writing one among them: past a few, the rows the writing thread
// makes and the file it writes hold the job back.
constexpr unsigned kMostThreads = 4;

class Job {
public:
  explicit Job(const PitchgridTiffJob& job) : job_(job) {
    row_bytes_ = static_cast<std::size_t>((job.width + 7) / 8);
    strips_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(job.height) + job.rows_per_strip - 1) /
                                         job.rows_per_strip);
    strip_bytes_ = row_bytes_ * std::min<std::uint64_t>(job.rows_per_strip, static_cast<std::uint64_t>(job.height));
    // One encoding thread a core, counting the writing thread, which encodes whenever it waits.
    const unsigned threads = job.threads >= 0 ? static_cast<unsigned>(job.threads)
                                              : std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads) - 1;
    // Each encoder, and the one writing, holds a strip; a strip past the budget leaves one in flight.
    const std::uint64_t fit = std::max<std::uint64_t>(1, kInFlightBytes / std::max<std::uint64_t>(strip_bytes_, 1));
    slots_count_ = static_cast<std::size_t>(std::min<std::uint64_t>({fit, 2 * threads + 2, strips_}));
    threads_wanted_ = static_cast<unsigned>(std::min<std::uint64_t>(threads, slots_count_ > 1 ? slots_count_ - 1 : 0));
  }

  ~Job() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  Failure Run() {
    FileSink file{job_.fd, false, 0, {}, false};
    const Tiff tif = OpenTiff("chart", job_.big ? "w8" : "w", &file, file.messages, FileRead, FileWrite, FileSeek,
                              FileSize);
    if (!tif) return FileFailure(file);
    // Unless the directory is written, the file is left as it stands when the handle goes.
    struct Abandon {
      FileSink& file;
      bool written = false;
      ~Abandon() { file.abandoned = !written; }
    } abandon{file};
    if (!SetGeometry(tif.get(), job_) || !TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, job_.x_resolution) ||
        !TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, job_.y_resolution) ||
        !TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) ||
        !TIFFSetField(tif.get(), TIFFTAG_SOFTWARE, job_.software) ||
        !TIFFSetField(tif.get(), TIFFTAG_DATETIME, job_.date_time))
      return FileFailure(file);

    slots_.resize(slots_count_);
    for (Slot& slot : slots_) slot.raw.resize(strip_bytes_);
    StartThreads();

    std::unique_ptr<Encoder> own;  // the caller's encoder, made when it first has a strip to encode
    std::uint32_t filled = 0;
    for (std::uint32_t written = 0; written < strips_; ++written) {
      while (filled < strips_ && filled - written < slots_count_) {
        if (!Fill(slots_[filled % slots_count_], filled)) return Stopped();
        ++filled;
      }
      Slot& next = slots_[written % slots_count_];
      std::unique_lock<std::mutex> lock(mutex_);
      while (next.state != Slot::kEncoded && failure_.result == kPitchgridTiffWritten) {
        // Rather than wait, the caller's thread encodes too: the strip it needs when no encoder has
        // taken it yet (all of them when there are no other threads), else one further on.
        Slot* work = next.state == Slot::kFilled ? &next : Queued();
        if (!work) {
          done_.wait(lock);
          continue;
        }
        work->state = Slot::kTaken;
        lock.unlock();
        EncodeOn(own, job_, *work);
        lock.lock();
      }
      if (failure_.result != kPitchgridTiffWritten) return failure_;
      lock.unlock();
      // The strip before's bytes stay with the writer, as no encoder touches them again.
      if (!next.repeat) std::swap(next.encoded, previous_);
      if (TIFFWriteRawStrip(tif.get(), next.strip, previous_.data(), static_cast<tmsize_t>(previous_.size())) < 0)
        return FileFailure(file);
      lock.lock();
      next.state = Slot::kFree;
    }
    if (!TIFFWriteDirectory(tif.get())) return FileFailure(file);
    abandon.written = true;
    return {};
  }

private:
  void StartThreads() {
    try {
      threads_.reserve(threads_wanted_);  // a thread made is always kept, to be joined
    } catch (const std::bad_alloc&) {
      return;
    }
    for (unsigned i = 0; i < threads_wanted_; ++i) {
      try {
        threads_.push_back(chart::QuietThread([this] { Work(); }));
      } catch (...) {
        break;  // a thread the system cannot give leaves its share to the others and the caller
      }
    }
  }

  // Fills the slot with the strip's rows, then hands it to the encoders. A strip whose rows are
  // those of the strip before, as most of a chart's strips of lines are, is not encoded again:
  // the codecs start afresh at each strip, so the same rows give the same bytes.
  bool Fill(Slot& slot, std::uint32_t strip) {
    const std::int64_t first = static_cast<std::int64_t>(strip) * job_.rows_per_strip;
    const std::int64_t rows = std::min<std::int64_t>(job_.rows_per_strip, job_.height - first);
    for (std::int64_t r = 0; r < rows; ++r)
      if (!job_.make_row(job_.context, first + r, slot.raw.data() + r * row_bytes_)) return false;
    const std::size_t bytes = static_cast<std::size_t>(rows) * row_bytes_;
    // The strip before is still in its slot: it is refilled only once this one is written.
    const Slot& before = slots_[(strip + slots_count_ - 1) % slots_count_];
    const bool repeat = strip > 0 && slots_count_ > 1 && before.bytes == bytes &&
                        std::memcmp(before.raw.data(), slot.raw.data(), bytes) == 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.strip = strip;
      slot.bytes = bytes;
      slot.repeat = repeat;
      slot.state = repeat ? Slot::kEncoded : Slot::kFilled;
      if (!repeat) queue_.push_back(&slot);
    }
    if (!repeat) work_.notify_one();
    return true;
  }

  // Encodes a slot taken by this thread; a failure stops the job.
  void EncodeOn(std::unique_ptr<Encoder>& encoder, const PitchgridTiffJob& job, Slot& slot) {
    Failure failure;
    try {
      if (!encoder) encoder = std::make_unique<Encoder>(job);
      encoder->Encode(slot.strip, slot.raw.data(), slot.bytes, slot.encoded);
    } catch (const Encoder::Failed&) {
      try {
        failure = encoder->Why();
      } catch (const std::bad_alloc&) {  // the message could not be copied
        failure = {kPitchgridTiffOutOfMemory, 0, {}};
      }
    } catch (const std::bad_alloc&) {
      failure = {kPitchgridTiffOutOfMemory, 0, {}};
    } catch (...) {
      failure = {kPitchgridTiffRefused, 0, "encoding failed"};  // short enough to need no memory
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failure.result == kPitchgridTiffWritten) slot.state = Slot::kEncoded;
      else if (failure_.result == kPitchgridTiffWritten) failure_ = std::move(failure);
    }
    done_.notify_all();
  }

  // The first strip waiting for an encoder, or null; called with the mutex held. Slots the
  // caller's thread took out of turn are still queued, and are passed over.
  Slot* Queued() {
    while (!queue_.empty()) {
      Slot* slot = queue_.front();
      queue_.pop_front();
      if (slot->state == Slot::kFilled) return slot;
    }
    return nullptr;
  }

  void Work() {
    std::unique_ptr<Encoder> encoder;  // made with the first strip: a failure then stops the job
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return stop_ || (slot = Queued()) != nullptr; });
        if (stop_) return;
        slot->state = Slot::kTaken;
      }
      EncodeOn(encoder, job_, *slot);
    }
  }

  Failure Stopped() const { return {kPitchgridTiffStopped, 0, {}}; }

  const PitchgridTiffJob& job_;
  std::size_t row_bytes_ = 0, strip_bytes_ = 0, slots_count_ = 1;
  std::uint32_t strips_ = 0;
  unsigned threads_wanted_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::uint8_t> previous_;  // the encoded bytes of the strip written last

  std::mutex mutex_;
  std::condition_variable work_;  // a slot to encode, or the end
  std::condition_variable done_;  // a slot encoded, or a failure
  std::deque<Slot*> queue_;
  Failure failure_;
  bool stop_ = false;
  std::vector<std::thread> threads_;  // last: joined before anything they use goes
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int pitchgrid_tiff_write(const PitchgridTiffJob* job,
                                                                            PitchgridTiffOutcome* outcome) {
  Failure failure;
  if (!job || !outcome || job->interface != PITCHGRID_TIFF_INTERFACE) {
    failure = {kPitchgridTiffRefused, 0, "the TIFF module was built for another version of the program"};
  } else {
    try {
      Job run(*job);
      failure = run.Run();
    } catch (const std::bad_alloc&) {
      failure = {kPitchgridTiffOutOfMemory, 0, {}};
    } catch (const std::exception& e) {
      failure = {kPitchgridTiffRefused, 0, e.what()};
    }
  }
  if (outcome) {
    outcome->result = failure.result;
    outcome->write_errno = failure.write_errno;
    std::snprintf(outcome->message, sizeof outcome->message, "%s", failure.message.c_str());
  }
  return failure.result;
}
