// The size and resolution of a chart file, checked once against what its layout can hold.
#pragma once

#include <cstdint>

#include "drawing/page_rows.h"
#include "parameters/orientation.h"
#include "parameters/resolution.h"

namespace chart {

// A chart file's size and resolution that passed CheckChartFile (the uncompressed file) or
// CheckCompressedChart: only the checks make one, so the writer that takes it writes without
// checking again.
class ChartFileSize {
public:
  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }
  std::int32_t XDpi() const { return FileXDpi(dpi_, orientation_); }
  std::int32_t YDpi() const { return FileYDpi(dpi_, orientation_); }
  // Whether the uncompressed file's 32-bit layout holds it, as CheckChartFile found: the
  // uncompressed writer takes no other.
  bool Uncompressed() const { return uncompressed_; }

private:
  ChartFileSize(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation,
                bool uncompressed)
      : width_(width), height_(height), dpi_(dpi), orientation_(orientation), uncompressed_(uncompressed) {}
  friend ChartFileSize CheckChartFile(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                      Orientation orientation);
  friend ChartFileSize CheckCompressedChart(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                            Orientation orientation);
  std::int64_t width_, height_;
  Resolution dpi_;
  Orientation orientation_;
  bool uncompressed_;
};

// Raises FileError for a chart this file layout cannot hold: a page without pixels (no reader
// opens it), pixel data past the 32-bit offsets and counts of the header, or a DPI whose
// resolution (DPI x 10000 in 32 bits) would tell the printer a wrong size. width and height are
// the file's; the file holds the page turned for lenses across the sheet.
ChartFileSize CheckChartFile(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation);

// The refusals of the uncompressed file but its 4 GiB limit, which a compressed file can pass:
// FileError for no pixels, a side past 2^32 - 1 pixels or a DPI the resolution cannot carry.
ChartFileSize CheckCompressedChart(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                   Orientation orientation);

// Raises std::invalid_argument where rows are not of the size a file was checked for: a fault of
// the caller's, which would otherwise write a file its header misdescribes.
void RequireRowsOf(const PageRows& rows, const ChartFileSize& file);
// The same for any file of width x height pixels (the PDF's image).
void RequireRowsOf(const PageRows& rows, std::int64_t width, std::int64_t height);

}  // namespace chart
