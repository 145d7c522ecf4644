// The chart as an uncompressed one-bit TIFF file: its proposed name and its writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "drawing/page_rows.h"
#include "drawing/raster.h"
#include "files/chart_file_size.h"
#include "files/file_progress.h"
#include "files/sink.h"
#include "parameters/orientation.h"
#include "parameters/resolution.h"

namespace chart {

// <rounded centre LPI>i<resolution>d<width text as typed>cm.tiff, the resolution as ResolutionText
// gives it: 75i1200d21cm.tiff, 75i2880x1440d21cm.tiff; for lenses across the sheet
// 75i1200d21cm-horizontal.tiff.
std::string ProposedFileName(std::string_view lpi_text, const Resolution& dpi, Orientation orientation,
                             std::string_view width_text);

// Writes the whole file of the rows, of the size checked, into the sink, without seeking (a pipe
// will do): the header at file.XDpi() x 10000 across and file.YDpi() x 10000 down, then every row
// inverted (1 is black in the file). Raises ResourceError "Out of memory" and WriteError.
void WriteChart(Sink& sink, PageRows& rows, const ChartFileSize& file, const FileProgress& progress = {});
// The same at the page's resolution, its rows as drawn or turned for lenses across the sheet,
// raising the errors of CheckChartFile before writing anything.
void WriteChart(Sink& sink, PageRows& rows, const Resolution& dpi, Orientation orientation,
                const FileProgress& progress = {});

// Replaces the file at path with the chart, whole or not at all: on any error, the file that was
// there stays as it was and no new file appears. Raises the errors of CheckChartFile before
// creating anything, FileError "Cannot create file", and those of WriteChart.
void WriteChartFile(const std::string& path, const Raster& page, const Resolution& dpi,
                    const FileProgress& progress = {});

}  // namespace chart
