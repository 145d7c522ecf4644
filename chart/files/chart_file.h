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

// Raises FileError for a chart this file layout cannot hold: a page without pixels (no reader
// opens it), pixel data past the 32-bit offsets and counts of the header, or a DPI whose
// resolution (DPI x 10000 in 32 bits) would tell the printer a wrong size. width and height are
// the file's; the file holds the page turned for lenses across the sheet.
void CheckChartFile(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation);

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

// Writes the whole file into the sink, without seeking (a pipe will do): the header at
// FileXDpi x 10000 across and FileYDpi x 10000 down, then every row inverted (1 is black in the
// file). rows are the page as drawn, or turned for lenses across the sheet. Raises the errors of
// CheckChartFile before writing anything, ResourceError "Out of memory" and WriteError.
void WriteChart(Sink& sink, PageRows& rows, const Resolution& dpi, Orientation orientation,
                const SaveProgress& progress = {});

// Replaces the file at path with the chart, whole or not at all: on any error, the file that was
// there stays as it was and no new file appears. Raises the errors of CheckChartFile before
// creating anything, FileError "Cannot create file", and those of WriteChart.
void WriteChartFile(const std::string& path, const Raster& page, const Resolution& dpi,
                    const SaveProgress& progress = {});

}  // namespace chart
