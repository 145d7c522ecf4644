// pitchgrid-read's options: the photo, the chart's options exactly as pitchgrid-render takes them
// (through its parser), and the reader's own; and the line after each error that says what to do.
#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string>

#include "reading/homography.h"
#include "reading/viewing_distance.h"
#include "render_options.h"

namespace app {

struct ReadOptions {
  Options chart;       // the chart's options, as pitchgrid-render reads them
  std::string photo;
  bool json = false;
  std::optional<std::string> corners, camera_distance, viewing_distance, sheet_thickness, sheet_index;
};

// The distance correction asked for: all of --camera-distance, --viewing-distance and
// --sheet-thickness, or none.
struct DistanceCorrection {
  double camera_cm = 0, viewing_cm = 0;
  chart::SheetOptics sheet;
};

// Throws UsageError, or CommandError as pitchgrid-render's parser does.
ReadOptions ParseReadArguments(int argc, char** argv);

// --corners as four photo points; none where not given. Throws CommandError.
std::optional<std::array<chart::PlanePoint, 4>> CornersOf(const ReadOptions& o);

// The correction from the distance options; none where none is given. Throws CommandError for
// one given without the others, or a value out of range.
std::optional<DistanceCorrection> DistanceOf(const ReadOptions& o);

// The line after an error's message: the reader's own refusals by their kind, the chart's
// options' errors as pitchgrid-render tells them.
std::string ReadHintFor(const std::exception& e, const ReadOptions& o);

}  // namespace app
