// Photos of a printed chart under a lens sheet, for the reader's tests: a pinhole camera over a
// flat print, thick cylindrical lenses traced ray by ray (refracted at the cylinder, through the
// sheet's thickness onto the print), then the camera's blur, noise, uneven light, glare and JPEG.
// Its own physics: nothing of the engine's lens view is used.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "drawing/page_rows.h"

namespace sim {

// The print: the chart file's pixels at its resolution.
struct Print {
  std::int64_t width = 0, height = 0;  // pixels
  double dpi_x = 0, dpi_y = 0;
  std::vector<std::uint8_t> rows;      // one bit a pixel, 0 black, as the page's rows
  std::size_t row_bytes = 0;

  static Print Of(chart::PageRows& rows, double dpi_x, double dpi_y);
  bool Black(double x_inches, double y_inches) const;
  double WidthInches() const { return width / dpi_x; }
  double HeightInches() const { return height / dpi_y; }
};

struct Sheet {
  double lpi = 75;           // lenses per inch across them; 0: no sheet, the print seen bare
  double thickness_mm = 0.5;  // the lenses' focal length in the sheet: radius t (n - 1) / n, at least half the pitch
  double index = 1.53;
  bool lenses_along_y = true;  // the cylinders' axes run down the print (an upright chart)
  double offset = 0.37;        // where the first lens starts, in lenses
  double turn_deg = 0;         // the sheet turned against the print's lines, about the print's centre
};

struct Camera {
  double distance_cm = 45;   // from the print's centre
  double off_centre_deg = 0; // the camera's line of sight against the print's normal
  double azimuth_deg = 30;   // the side it stands off to
  double roll_deg = 0;       // turned about its line of sight
  int width = 1200, height = 900;
  double fill = 0.8;         // of the photo's shorter side the print's longer side takes, straight on
};

struct Look {
  double blur_px = 0.8;      // Gaussian
  double noise = 2.0;        // grey levels
  double light_falloff = 0.25;  // darker by this much across the photo
  std::optional<std::pair<double, double>> glare;  // print inches under a bright spot
  double glare_radius_in = 0.25;
  int jpeg_quality = 88;
  double ground = 0.18;      // what the print lies on: darker than paper (0.86), or as light
};

// The photo as a JPEG file's bytes.
std::vector<std::uint8_t> TakePhoto(const Print& print, const Sheet& sheet, const Camera& camera, const Look& look);

// A point of the print, inches from its top left corner, in the photo's pixels.
std::pair<double, double> PhotoPoint(const Print& print, const Camera& camera, double x_in, double y_in);

// The print's corners (0,0), (W,0), (W,H), (0,H) in the photo's pixels, as a person would click them.
std::vector<std::pair<double, double>> PrintCorners(const Print& print, const Camera& camera);

// The visual LPI the camera sees, from the simulator's own rays: each lens's mean place on the
// print, over rays aimed evenly across it, for the lenses across the print's middle, fitted by a
// line whose slope is the visual pitch.
double TracedLpi(const Print& print, const Sheet& sheet, const Camera& camera);

// The visual LPI of sheet seen from distance_cm: lpi / (1 + t / (n D)).
double VisualLpi(const Sheet& sheet, double distance_cm);

}  // namespace sim
