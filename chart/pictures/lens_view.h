// A virtual lenticular sheet laid on the printed chart: what it shows from several viewing angles,
// at the preview's scale. The views side by side are the raw picture; the annotated picture lays
// them out in rows with a title, numbers, strip labels and the strip nearest the lens marked, or
// gives one such view per frame of an animation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drawing/chart_layout.h"
#include "pictures/grey_image.h"
#include "drawing/page_rows.h"
#include "drawing/raster.h"
#include "drawing/text.h"
#include "parameters/extended.h"

namespace chart {

constexpr int kLensViewAngles = 8;
constexpr std::int64_t kLensViewGap = 8;         // picture columns between two views
constexpr std::uint8_t kLensViewGapGrey = 128;   // the gap's grey, apart from both paper and ink
// Page rows looked at per picture row at most: within a strip every grating row is the same, so a
// few rows show what the lenses do, and a 5080 DPI page costs no more than a 640 DPI one.
constexpr std::int64_t kLensViewRowsPerPixel = 8;
// The picture is meant to be looked at: 8 views of A1 take 10 MB. Far beyond this it is no longer
// a picture, and making it would take minutes (below 40 DPI the views are larger than the page).
constexpr std::uint64_t kLensViewMaxBytes = std::uint64_t{64} << 20;

struct LensViewSize {
  std::int64_t view_width = 0;  // one view: the page at 40 pixels per inch, as the preview
  std::int64_t width = 0;       // all views with the gaps between them
  std::int64_t height = 0;
};

// The picture's size for a page of page_width x page_height pixels at dpi: the views 40 pixels
// per inch of paper each way. Raises ChartError for a DPI of 0 or less, for fewer than 1 or more
// than 1024 views, and for a picture above kLensViewMaxBytes.
LensViewSize LensViewSizeFor(std::int64_t page_width, std::int64_t page_height, const Resolution& dpi,
                             int views = kLensViewAngles);

// LensViewSizeFor, and the lens pitch checked too: what MakeLensView would refuse, refused before
// any page is drawn. Raises ChartError for a view_lpi that is not a positive number, whose lenses
// are narrower than one page pixel, or, where the picture is not empty, wider than the page. The
// lenses lie across the page: their pitch is taken at dpi.across.
LensViewSize CheckLensView(std::int64_t page_width, std::int64_t page_height, const Resolution& dpi,
                           Extended view_lpi, int views = kLensViewAngles);

// Lenses of pitch P = dpi.across / view_lpi page pixels, the first starting at the page's left edge. View
// a (of views) sees phase (a + 0.5) / views of every lens: lens k shows, across its whole width, the
// page pixel at column floor((k + phase) x P) of the same row (paper white past the page's right
// edge). Each picture pixel is the mean of what the lenses show over its block of the page, on up
// to kLensViewRowsPerPixel rows of the block spread evenly through it. Raises the errors of
// CheckLensView. The rows looked at are read once each, top to bottom.
GreyImage MakeLensView(PageRows& page, const Resolution& dpi, Extended view_lpi, int views = kLensViewAngles);

// ---------------------------------------------------------------------------------------------
// The annotated picture
// ---------------------------------------------------------------------------------------------

// All views in one picture, or one view per picture as the frames of an animation.
enum class LensViewForm { Sheet, Frames };

// Width over height that the sheet's columns are chosen for: a screen's 16:10.
constexpr double kLensViewAspect = 16.0 / 10.0;
constexpr std::uint8_t kLensViewPaperGrey = 255;  // the picture's ground, text and markers are 0
constexpr std::int64_t kLensViewMargin = 12;      // around everything, and between rows of panels

// A line of text: cell as TextOut paints it (top-left, TextWidth by TextHeight).
struct LensViewText {
  Font font;
  Rect cell;
  std::string text;
};

// Everything in the annotated pictures, placed once before the page is drawn: the size is known
// and checked without the page, and painting only follows it.
struct LensViewLayout {
  LensViewForm form = LensViewForm::Sheet;
  std::int64_t page_width = 0, page_height = 0;
  Resolution resolution;            // the chart's: the lens pitch at its across
  Extended view_lpi = 0;
  int views = 0;
  LensViewSize view_size;           // each view as MakeLensView makes it
  std::int64_t width = 0;           // one picture; 0 by 0 where the views are empty
  std::int64_t height = 0;
  int pictures = 0;                 // 1 sheet, or one frame per view; 0 where the views are empty
  int columns = 0;                  // panels across the sheet (1 in a frame)
  std::vector<LensViewText> title;  // the lines above the panels
  // Where view a's pixels go: panels[a] in the sheet; in frame a, panels[0], the only place.
  std::vector<Rect> panels;
  // The number above each panel ("Angle 3 of 8"), one per view; in a frame, at panels[0].
  std::vector<LensViewText> numbers;
  // The strip nearest the lens, an index into the chart layout's strips; none where no strip's
  // middle row lies on the page.
  std::optional<std::size_t> marked;
  // Beside every panel, placed from its top-left corner, top to bottom: the labels of every strip
  // whose middle row lies on the page, or of every other (every n-th) one where neighbours would
  // come closer than a row, counted from the marked one, right-aligned left of the panel, their
  // digits centred on the strip's middle row.
  std::vector<LensViewText> labels;
  // The marked strip beside every panel, from the panel's top-left: its label white on black in a
  // box, and an arrow at its middle row on either side, left of the panel pointing right and right
  // of it pointing left, each the box of its black triangle.
  struct Marker {
    std::size_t label = 0;  // index into labels
    Rect box;
    Rect left_arrow, right_arrow;
  };
  std::optional<Marker> marker;

  // Bytes of all pictures held together.
  std::uint64_t Bytes() const;
};

// Lays out the annotated lens view of the chart laid out as chart, through lenses of view_lpi,
// seen from views angles. The sheet takes the number of columns whose whole picture comes
// closest to kLensViewAspect. Raises the errors of CheckLensView, and ChartError "The lens view
// of a ... page ... would be too large to make" where all pictures together pass
// kLensViewMaxBytes.
LensViewLayout LayOutLensView(const ChartLayout& chart, Extended view_lpi, LensViewForm form = LensViewForm::Sheet,
                              int views = kLensViewAngles);

// The pictures of the layout, painted from page, the chart as drawn from the layout's chart: one
// for a sheet, one per view (in angle order) for frames, none where the views are empty. The
// views' pixels are MakeLensView's. Raises ChartError for a page of another size than the
// layout's.
std::vector<GreyImage> MakeLensViewPictures(PageRows& page, const LensViewLayout& layout);
// The same around views, MakeLensView's picture of that page through the layout's lenses: both
// forms from one painting of the views. Raises ChartError for views of another size than the
// layout's.
std::vector<GreyImage> MakeLensViewPictures(const GreyImage& views, const LensViewLayout& layout);

}  // namespace chart
