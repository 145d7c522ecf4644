// The page's way into the photo reader. The browser decodes the photo; the page's worker hands
// its RGBA pixels over a band of rows at a time, made grey here as the command's decoder makes
// a colour photo grey, then asks for the chart of the entries to be read from it: found by the
// engine, or within the four corners a person clicked. The photo stays until the next, so
// corners clicked read it again without handing it over again. Answers are JSON texts.
#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_job.h"
#include "job/chart_request.h"
#include "page_refusal.h"
#include "page_request.h"
#include "parameters/number_text.h"
#include "reading/photo_reading.h"
#include "reading/photo_size.h"
#include "reading/reading_numbers.h"
#include "reading/rgba_grey.h"
#include "reading/viewing_distance.h"
#include "reading_refusal.h"

namespace {

using nlohmann::json;

// The answer stays until the next call, so the page can read it through the returned pointer.
const char* Answer(const json& answer) {
  static std::string text;
  text = answer.dump();
  return text.c_str();
}

// Rows handed over at a time: a band of a 20000-pixel-wide photo is 20 MB of RGBA.
constexpr std::int64_t kBandRows = 256;

chart::GreyPhoto photo;          // the photo being read, grey
std::vector<std::uint8_t> band;  // RGBA rows the worker writes before each pitchgrid_photo_rows

std::array<double, 2> Point(chart::PlanePoint p) { return {p.x, p.y}; }

std::optional<std::array<chart::PlanePoint, 4>> CornersOf(const json& request) {
  if (!request.contains("corners") || request["corners"].is_null()) return std::nullopt;
  const std::vector<double> xy = request["corners"].get<std::vector<double>>();
  if (xy.size() != 8) throw std::invalid_argument("four corners take eight numbers");
  std::array<chart::PlanePoint, 4> corners;
  for (int i = 0; i < 4; ++i) corners[i] = {xy[2 * i], xy[2 * i + 1]};
  return corners;
}

json ReadingJson(const chart::PhotoReading& r) {
  const int decimals = chart::DecimalsFor(r.uncertainty);
  json strips = json::array();
  for (const chart::StripReading& s : r.strips) {
    json outline = json::array();
    for (const chart::PlanePoint& p : s.outline) outline.push_back(Point(p));
    strips.push_back({{"lpi", s.lpi}, {"frequency", s.frequency}, {"weight", s.weight}, {"outline", outline}});
  }
  json corners = json::array();
  for (const chart::PlanePoint& p : r.corners) corners.push_back(Point(p));
  return {{"ok", true},
          {"lpi", r.lpi},
          {"uncertainty", r.uncertainty},
          {"lpiText", chart::ReadingNumber(r.lpi, decimals)},
          {"uncertaintyText", chart::ReadingNumber(r.uncertainty, decimals)},
          {"slope", r.slope},
          {"corners", corners},
          {"strips", strips}};
}

// Reads the photo held with the chart the request's entries make, planned as Create plans it.
json Read(const json& request) {
  chart::ChartRequest r;
  std::optional<chart::ChartPlan> plan;
  try {
    r = web::RequestOf(request.at("entries").dump());
    plan.emplace(app::PlanInMemory(r));
  } catch (const std::bad_alloc& e) {
    return web::ReadingRefusal(e);
  } catch (const std::exception& e) {
    return web::PageRefusal(e, r);
  }
  try {
    return ReadingJson(chart::ReadChartPhoto(photo, plan->layout, CornersOf(request)));
  } catch (const std::exception& e) {
    return web::ReadingRefusal(e);
  }
}

// A distance field's text read as the command reads its distances: above lowest, at most highest.
std::optional<double> ValueOf(const std::string& text, double lowest, double highest) {
  try {
    const double value = static_cast<double>(chart::ParseDecimal(text));
    if (value > lowest && value <= highest) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

json ViewingLpi(const json& request) {
  struct Field {
    const char* key;
    double lowest, highest, value;
  };
  Field fields[] = {{"camera", 0, chart::kLargestDistanceCm, 0},
                    {"viewing", 0, chart::kLargestDistanceCm, 0},
                    {"thickness", 0, chart::kLargestThicknessMm, 0},
                    {"index", 1, chart::kLargestSheetIndex, chart::SheetOptics{}.index}};
  for (Field& f : fields) {
    const std::string text = request.value(f.key, "");
    if (text.empty() && std::string(f.key) == "index") continue;  // the usual index
    const std::optional<double> value = ValueOf(text, f.lowest, f.highest);
    if (!value) return web::DistanceRefusal(f.key, text);
    f.value = *value;
  }
  const chart::SheetOptics sheet{fields[2].value, fields[3].value};
  const double lpi = chart::LpiAtDistance(request.at("lpi").get<double>(), fields[0].value, fields[1].value, sheet);
  return {{"ok", true},
          {"lpi", chart::ReadingNumber(lpi, chart::DecimalsFor(request.at("uncertainty").get<double>()))},
          {"camera", chart::DecimalText(fields[0].value)},
          {"viewing", chart::DecimalText(fields[1].value)},
          {"thickness", chart::DecimalText(sheet.thickness_mm)},
          {"index", chart::DecimalText(sheet.index)}};
}

}  // namespace

extern "C" {

// A photo of width x height pixels is about to be handed over: its size checked as the command
// checks a photo file's, its grey held. The answer: {"ok": true, "band": the address the page
// writes each band's RGBA rows at, "rows": the rows of a band} or a refusal
// (web::ReadingRefusal). Any photo held before is let go first.
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_photo_begin(double width, double height) {
  photo = chart::GreyPhoto{};
  band = {};
  try {
    const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
    chart::CheckPhotoSize(w, h);
    photo.pixels.resize(static_cast<std::size_t>(w * h));
    band.resize(static_cast<std::size_t>(w * std::min(h, kBandRows) * 4));
    photo.width = w;
    photo.height = h;
    return Answer({{"ok", true}, {"band", reinterpret_cast<std::uintptr_t>(band.data())}, {"rows", kBandRows}});
  } catch (const std::exception& e) {
    photo = chart::GreyPhoto{};
    band = {};
    return Answer(web::ReadingRefusal(e));
  }
}

// The count rows from row first, written as RGBA at the band's address, made grey: 1, or 0
// where they are not rows of the photo begun or more than a band.
EMSCRIPTEN_KEEPALIVE int pitchgrid_photo_rows(int first, int count) {
  if (first < 0 || count <= 0 || count > kBandRows || first + std::int64_t{count} > photo.height) return 0;
  chart::GreyOfRgba(band.data(), static_cast<std::size_t>(photo.width * count),
                    photo.pixels.data() + static_cast<std::size_t>(first * photo.width));
  return 1;
}

// request: {"entries": the page's entries (see web::RequestOf), "corners": [x, y] x 4 in photo
// pixels, in any order, or null for the engine to find the chart}. The answer: {"ok": true,
// "lpi", "uncertainty", "lpiText", "uncertaintyText" (as pitchgrid-read prints them), "slope",
// "corners": the page's four corners in the photo, "strips": [{"lpi", "frequency", "weight",
// "outline": its grating's four corners in the photo}]} or a refusal: an entry's
// (web::PageRefusal) or the reader's (web::ReadingRefusal).
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_read(const char* request) {
  if (photo.pixels.empty()) return Answer(web::ReadingRefusal(std::invalid_argument("No photo has been given")));
  try {
    return Answer(Read(json::parse(request)));
  } catch (const std::exception& e) {
    return Answer(web::ReadingRefusal(e));
  }
}

// request: {"lpi", "uncertainty": the reading, "camera", "viewing", "thickness", "index": the
// distance fields' texts; the index "" for the usual one}. The answer: {"ok": true, "lpi": the LPI
// at the viewing distance as pitchgrid-read prints it, with the four values as read} or the
// refusal of the first field that holds no value it takes (web::DistanceRefusal).
EMSCRIPTEN_KEEPALIVE const char* pitchgrid_viewing_lpi(const char* request) {
  try {
    return Answer(ViewingLpi(json::parse(request)));
  } catch (const std::exception& e) {
    return Answer(web::ReadingRefusal(e));
  }
}

}  // extern "C"
