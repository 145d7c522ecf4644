// pitchgrid-read's options: pitchgrid-render's parser with the chart's options, and the reader's.
#include "read_options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <vector>

#include "parameters/number_text.h"
#include "reading/reading_errors.h"

namespace app {
namespace {

// Shown after every corner refusal: those from CornersOf and a ReadingError of kind BadCorners.
constexpr const char* kCornersHint =
    "--corners takes the chart's four corners in photo pixels, x,y each, in any order, such as "
    "120,80,1900,95,1880,1400,110,1390.";
constexpr const char* kDistanceHint =
    "Give --camera-distance and --viewing-distance in centimetres and --sheet-thickness in millimetres together, "
    "such as --camera-distance 45 --viewing-distance 300 --sheet-thickness 0.46.";

// A positive decimal within bounds, or a refusal that names the option.
double Decimal(const std::string& option, const std::string& text, double lowest, double highest,
               const std::string& what) {
  // The value stays NaN when ParseDecimal refuses the text, and NaN fails the comparison below.
  // Unreadable text is therefore refused with the same message as text out of range.
  double value = NAN;
  try {
    value = static_cast<double>(chart::ParseDecimal(text));
  } catch (const std::exception&) {
  }
  // The lower bound is excluded and the upper one included, so a distance of 0 or an index of
  // exactly 1 is refused. Every refusal here carries kDistanceHint, the index's too.
  if (!(value > lowest && value <= highest))
    throw CommandError(option + " takes " + what + ", not '" + text + "'", kDistanceHint);
  return value;
}

}  // namespace

// Hands the chart's parser a CommandLine whose own_options hook adds the photo and the reader's
// options. The hook runs after the chart's options are defined and before -h and --version, so the
// help lists them there.
ReadOptions ParseReadArguments(int argc, char** argv) {
  ReadOptions r;
  std::optional<std::string> photo;
  CommandLine command;
  command.name = "pitchgrid-read";
  command.usage = "PHOTO [the chart's options] [options]";
  command.description =
      "Reads the LPI from a photo of a printed chart under the lens sheet. Give the chart's options\n"
      "exactly as they were given to pitchgrid-render for that chart.";
  command.footer =
      "Options take their value as --opt value or --opt=value. The photo, JPEG or PNG, shows the\n"
      "whole chart under the sheet, on a darker ground, from any side and turned any way.\n"
      "Sheets' usual refractive indices: PET and APET about 1.57, PETG 1.57, acrylic (PMMA) 1.49,\n"
      "polycarbonate 1.58, polypropylene 1.49. Exit status: 0 read, 1 error.";
  // With writes_files false the parser defines no -o, --pdf, --compress, --preview, --report or
  // --view, so any of them given here is refused as an unknown option.
  command.writes_files = false;
  command.own_options = [&](CLI::App& app) {
    app.add_option("PHOTO", photo, "the photo, JPEG or PNG");
    app.add_flag("--json", r.json,
                 "print the reading as JSON: lpi, uncertainty and each strip's lpi,\n"
                 "frequency (bands per inch) and weight in the fit");
    const auto value = [&](const std::string& name, std::optional<std::string>& target, const std::string& text,
                           const std::string& description) {
      // TakeLast: an option given twice keeps its last value.
      app.add_option(name, target, description)->option_text(text)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    value("--corners", r.corners, "X,Y,X,Y,X,Y,X,Y",
          "the chart's four corners in photo pixels, in any order, where it\n"
          "is not found by itself (a ground as light as the paper)");
    value("--camera-distance", r.camera_distance, "CM",
          "the camera's distance from the chart when the photo was taken");
    value("--viewing-distance", r.viewing_distance, "CM",
          "the distance the finished print will be seen from: the LPI for it\n"
          "is added (needs --camera-distance and --sheet-thickness)");
    value("--sheet-thickness", r.sheet_thickness, "MM", "the lens sheet's thickness in millimetres");
    value("--sheet-index", r.sheet_index, "N",
          "the lens sheet's refractive index (default 1.53; see below)");
  };
  r.chart = ParseArguments(argc, argv, command);
  // --help and --version need no photo, so this check waits until they are known.
  if (!photo && !r.chart.help && !r.chart.version)
    throw UsageError("No photo given", "Give the photo first: pitchgrid-read PHOTO [the chart's options], as --help shows.");
  if (photo) r.photo = *photo;
  return r;
}

std::optional<std::array<chart::PlanePoint, 4>> CornersOf(const ReadOptions& o) {
  if (!o.corners) return std::nullopt;
  std::vector<double> numbers;
  const std::string& text = *o.corners;
  // Splits the text at each comma. The loop also runs for the piece after the last comma, so
  // "1,2," ends in an empty piece that from_chars refuses. The loop stops once at passes the end.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    long value = -1;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + comma, value);
    // Refuses a piece that is not all digits, such as "1.5", "+3" or " 2". It also refuses a
    // number too large for long and a negative one such as "-3".
    if (error != std::errc() || end != text.data() + comma || value < 0)
      throw CommandError("--corners takes eight whole numbers of pixels, not '" + text + "'", kCornersHint);
    numbers.push_back(static_cast<double>(value));
    at = comma + 1;
  }
  // Counted after the split, so seven or nine numbers are refused here with the same message.
  if (numbers.size() != 8)
    throw CommandError("--corners takes eight whole numbers of pixels, not '" + text + "'", kCornersHint);
  std::array<chart::PlanePoint, 4> corners;
  // Numbers are paired in the order given: "120,80,1900,95,..." makes the first point (120, 80).
  for (int i = 0; i < 4; ++i) corners[i] = {numbers[2 * i], numbers[2 * i + 1]};
  return corners;
}

std::optional<DistanceCorrection> DistanceOf(const ReadOptions& o) {
  // Any one of the four options asks for the correction, --sheet-index alone included; the three
  // required ones must then all be given.
  const bool any = o.camera_distance || o.viewing_distance || o.sheet_thickness || o.sheet_index;
  if (!any) return std::nullopt;
  if (!o.camera_distance || !o.viewing_distance || !o.sheet_thickness)
    throw CommandError("The LPI at the viewing distance needs the camera's distance, the viewing distance and the "
                       "sheet's thickness",
                       kDistanceHint);
  DistanceCorrection d;
  d.camera_cm = Decimal("--camera-distance", *o.camera_distance, 0, chart::kLargestDistanceCm, "a distance in centimetres above 0");
  d.viewing_cm = Decimal("--viewing-distance", *o.viewing_distance, 0, chart::kLargestDistanceCm, "a distance in centimetres above 0");
  d.sheet.thickness_mm = Decimal("--sheet-thickness", *o.sheet_thickness, 0, chart::kLargestThicknessMm, "a thickness in millimetres above 0");
  // Without --sheet-index, sheet.index keeps the default SheetOptics starts with.
  if (o.sheet_index)
    d.sheet.index = Decimal("--sheet-index", *o.sheet_index, 1, chart::kLargestSheetIndex, "a refractive index above 1, such as 1.49 or 1.57");
  return d;
}

std::string ReadHintFor(const std::exception& e, const ReadOptions& o) {
  using chart::PhotoError;
  using chart::ReadingError;
  // Photo refusals get a hint by their kind; a kind outside these cases falls on to the later
  // checks.
  if (const auto* photo = dynamic_cast<const PhotoError*>(&e)) {
    switch (photo->kind()) {
      case PhotoError::Kind::NotAnImage: return "Give the photo as a JPEG or PNG file, as a phone's camera saves it.";
      case PhotoError::Kind::Damaged: return "Copy the photo from the camera again, or save it again as JPEG or PNG.";
      case PhotoError::Kind::TooLarge: return "Give the photo as the camera took it, or scaled down to at most 120 megapixels.";
      case PhotoError::Kind::TooSmall: return "Give the photo at its full size, the chart filling most of it.";
    }
  }
  if (const auto* reading = dynamic_cast<const ReadingError*>(&e)) {
    switch (reading->kind()) {
      case ReadingError::Kind::ChartNotFound:
        return "Photograph the whole chart filling most of the photo on a darker ground, with the chart's options as "
               "it was made, or give its corners with --corners.";
      case ReadingError::Kind::BadCorners: return kCornersHint;
      case ReadingError::Kind::TooBlurred:
        return "Photograph the chart again in even light, the camera steady and focused on it, the sheet flat on the "
               "chart.";
      case ReadingError::Kind::SheetTurned:
        return "Lay the sheet with its lenses along the chart's lines and photograph it again.";
      case ReadingError::Kind::OutOfRange:
        return "Make a chart around the number it gives (pitchgrid-render --lpi with that number) and read that one.";
    }
  }
  // Anything that is neither a photo nor a reading refusal, the options' own errors included, gets
  // pitchgrid-render's hint for the chart's options.
  return HintFor(e, o.chart);
}

}  // namespace app
