// pitchgrid-read: the LPI read from a photo of a printed chart under the lens sheet. The chart's
// options give its layout, as pitchgrid-render made it; the engine finds the chart in the photo,
// measures each strip's bands and fits their V.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "command_job.h"
#include "core/errors.h"
#include "parameters/number_text.h"
#include "read_options.h"
#include "reading/photo_decoder.h"
#include "reading/photo_reading.h"
#include "reading/reading_errors.h"
#include "reading/reading_numbers.h"
#include "version.h"

namespace {

// A photo file larger than this cannot be a photo the reader takes: refused before it is read.
constexpr std::int64_t kLargestPhotoFile = std::int64_t{1} << 30;

// Reads the whole file into one buffer sized by fstat. Each refusal names the path and the
// system's reason as a CommandError, except a file over kLargestPhotoFile. That one is a
// PhotoError of kind TooLarge, so the reader's hint for that kind follows it.
std::vector<std::uint8_t> ReadPhotoFile(const std::string& path) {
  const auto refuse = [&](int error) {
    throw app::CommandError("Cannot read the photo '" + path + "': " + std::strerror(error),
                            "Give the path of a photo file that can be read.");
  };
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat check below then
  // refuses it as not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) refuse(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory is told as EISDIR. A device, FIFO or socket, or an fstat that failed and left st
    // zeroed, is told as EINVAL.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    refuse(error);
  }
  if (st.st_size > kLargestPhotoFile) {
    ::close(fd);
    throw chart::PhotoError("The photo's file is larger than any photo the reader takes (1 GiB)",
                            chart::PhotoError::Kind::TooLarge);
  }
  // The buffer is sized once from st_size, so bytes added to the file after the fstat are not
  // read.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    // A read cut short by a signal is tried again, not taken as an error.
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 before the buffer is full means the file shrank after the fstat; it is refused
    // as EIO rather than returned with zeros at its end.
    if (got <= 0) {
      const int error = got < 0 ? errno : EIO;
      ::close(fd);
      refuse(error);
    }
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return bytes;
}

// Holds the same values as the text output, unrounded. The distance keys appear only when a
// correction was asked for, and viewing_distance_lpi comes from the same LpiAtDistance call as
// Run's text line.
nlohmann::json Json(const chart::PhotoReading& r, const std::optional<app::DistanceCorrection>& distance) {
  nlohmann::json strips = nlohmann::json::array();
  for (const chart::StripReading& s : r.strips)
    strips.push_back({{"index", s.index}, {"lpi", s.lpi}, {"frequency", s.frequency}, {"weight", s.weight}});
  nlohmann::json corners = nlohmann::json::array();
  for (const chart::PlanePoint& p : r.corners) corners.push_back({p.x, p.y});
  nlohmann::json j = {{"lpi", r.lpi},         {"uncertainty", r.uncertainty}, {"slope", r.slope},
                      {"slant_degrees", r.slant}, {"corners", corners},         {"strips", strips}};
  if (distance) {
    j["camera_distance_cm"] = distance->camera_cm;
    j["viewing_distance_cm"] = distance->viewing_cm;
    j["sheet_thickness_mm"] = distance->sheet.thickness_mm;
    j["sheet_index"] = distance->sheet.index;
    j["viewing_distance_lpi"] = chart::LpiAtDistance(r.lpi, distance->camera_cm, distance->viewing_cm, distance->sheet);
  }
  return j;
}

// The corners and distance options are checked before the photo is read or decoded, so a mistyped
// option is refused without waiting on a large photo.
int Run(app::ReadOptions& o) {
  const chart::ChartPlan plan = app::PlanInMemory(o.chart);
  const auto corners = app::CornersOf(o);
  const auto distance = app::DistanceOf(o);
  const std::vector<std::uint8_t> bytes = ReadPhotoFile(o.photo);
  const chart::GreyPhoto photo = chart::DecodePhoto(bytes.data(), bytes.size());
  const chart::PhotoReading reading = chart::ReadChartPhoto(photo, plan.layout, corners);
  if (o.json) {
    std::printf("%s\n", Json(reading, distance).dump(2).c_str());
    return 0;
  }
  // One decimal count, taken from the uncertainty, rounds the reading, its ± and the
  // viewing-distance LPI alike, so they line up.
  const int decimals = chart::DecimalsFor(reading.uncertainty);
  std::printf("Reading: %s LPI \u00b1 %s (as seen from the camera's distance)\n", chart::ReadingNumber(reading.lpi, decimals).c_str(),
              chart::ReadingNumber(reading.uncertainty, decimals).c_str());
  if (distance) {
    const double lpi = chart::LpiAtDistance(reading.lpi, distance->camera_cm, distance->viewing_cm, distance->sheet);
    std::printf("At the viewing distance, %s cm: %s LPI (a sheet %s mm thick, index %s, photographed from %s cm)\n",
                chart::DecimalText(distance->viewing_cm).c_str(), chart::ReadingNumber(lpi, decimals).c_str(),
                chart::DecimalText(distance->sheet.thickness_mm).c_str(), chart::DecimalText(distance->sheet.index).c_str(),
                chart::DecimalText(distance->camera_cm).c_str());
  }
  // A failed flush, from a full or closed standard output, exits 1, so the reading is never told
  // done without having been printed.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  chart::ReadDecimalSeparator();
  // Declared outside the try so the handlers can pass the chart's options to MessageFor; if
  // parsing threw, they are still the defaults.
  app::ReadOptions o;
  try {
    o = app::ParseReadArguments(argc, argv);
    if (o.chart.help || o.chart.version) {
      std::fputs(o.chart.help ? o.chart.help_text.c_str() : "pitchgrid-read " PITCHGRID_VERSION "\n", stdout);
      return 0;
    }
    return Run(o);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n%s\n", chart::ResourceError::kOutOfMemory, app::kMemoryHint);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", app::MessageFor(e, o.chart).c_str());
    const std::string hint = app::ReadHintFor(e, o);
    if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
  }
  return 1;
}
