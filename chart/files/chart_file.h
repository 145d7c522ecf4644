// The chart as an uncompressed one-bit TIFF file: its proposed name and its writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "drawing/raster.h"
#include "drawing/page_rows.h"
#include "files/sink.h"
#include "parameters/extended.h"
#include "parameters/orientation.h"
#include "parameters/resolution.h"

namespace chart {

// <rounded centre LPI>i<resolution>d<width text as typed>cm.tiff, the resolution as ResolutionText
// gives it: 75i1200d21cm.tiff, 75i2880x1440d21cm.tiff; for lenses across the sheet
// 75i1200d21cm-horizontal.tiff.
std::string ProposedFileName(std::string_view lpi_text, const Resolution& dpi, Orientation orientation,
                             std::string_view width_text);

// A chart file's size and resolution that passed CheckChartFile: only the check makes one, so
// the writer that takes it writes without checking again.
class ChartFileSize {
public:
  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }
  std::int32_t XDpi() const { return FileXDpi(dpi_, orientation_); }
  std::int32_t YDpi() const { return FileYDpi(dpi_, orientation_); }

private:
  ChartFileSize(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation)
      : width_(width), height_(height), dpi_(dpi), orientation_(orientation) {}
  friend ChartFileSize CheckChartFile(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                      Orientation orientation);
  std::int64_t width_, height_;
  Resolution dpi_;
  Orientation orientation_;
};

// Raises FileError for a chart this file layout cannot hold: a page without pixels (no reader
// opens it), pixel data past the 32-bit offsets and counts of the header, or a DPI whose
// resolution (DPI x 10000 in 32 bits) would tell the printer a wrong size. width and height are
// the file's; the file holds the page turned for lenses across the sheet.
ChartFileSize CheckChartFile(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation);

// Raises std::invalid_argument where rows are not of the size a file was checked for: a fault of
// the caller's, which would otherwise write a file its header misdescribes.
void RequireRowsOf(const PageRows& rows, std::int64_t width, std::int64_t height);

// The file's header as Tagwright writes it, into memory: a pipe cannot go back to offset 0. Its
// DateTime is the chart's (WithChartDate).
std::string ChartFileHeader(const ChartFileSize& file);

// A one-bit header of Tagwright's with its DateTime made the chart's date (DateOfChart): fixed by
// SOURCE_DATE_EPOCH, so that a chart made again is the same file. Raises ChartError for a
// SOURCE_DATE_EPOCH that is no such date.
std::string WithChartDate(std::string header);

// Called before a row whose (100 / height) x row, rounded, differs from the value given last:
// before the first row, and then each time the bar would move.
using SaveProgress = std::function<void(int percent)>;

// The rows written turned into the percentage SaveProgress hears: (100 / rows) x row, rounded,
// told before a row only when it differs from the value told last. rows must be above 0.
class RowProgress {
public:
  RowProgress(const SaveProgress& progress, std::int64_t rows);
  void BeforeRow(std::int64_t y);

private:
  const SaveProgress& progress_;
  Extended percent_per_row_;
  int shown_ = -1;
};

// Writes the whole file of the rows, of the size checked, into the sink, without seeking (a pipe
// will do): the header at file.XDpi() x 10000 across and file.YDpi() x 10000 down, then every row
// inverted (1 is black in the file). Raises ResourceError "Out of memory" and WriteError.
void WriteChart(Sink& sink, PageRows& rows, const ChartFileSize& file, const SaveProgress& progress = {});
// The same at the page's resolution, its rows as drawn or turned for lenses across the sheet,
// raising the errors of CheckChartFile before writing anything.
void WriteChart(Sink& sink, PageRows& rows, const Resolution& dpi, Orientation orientation,
                const SaveProgress& progress = {});

// Replaces the file at path with the chart, whole or not at all: on any error, the file that was
// there stays as it was and no new file appears. Raises the errors of CheckChartFile before
// creating anything, FileError "Cannot create file", and those of WriteChart.
void WriteChartFile(const std::string& path, const Raster& page, const Resolution& dpi,
                    const SaveProgress& progress = {});

}  // namespace chart
