// The first phases of a chart job: the plan, every check made and the one layout laid out with
// nothing read or written, and the page drawn from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drawing/chart_layout.h"
#include "drawing/raster.h"
#include "job/chart_job.h"
#include "pictures/lens_view.h"
#include "parameters/chart_parameters.h"

namespace chart {

// A job that has passed every check: what is drawn, measured and written comes from here.
struct ChartPlan {
  ChartJob job;
  // The one layout: the page is painted from it, the lens view is laid out on it, and the report
  // measures and prints it.
  ChartLayout layout;
  Resolution resolution;         // the page's, across and along the lenses
  // The chart file's width and height in pixels, turned as it is written (for lenses across the
  // sheet, the page's height and width), and where it is written uncompressed its size in bytes.
  std::int64_t file_width = 0, file_height = 0;
  std::uint64_t file_bytes = 0;
  CheckedChartFile chart_file;  // the file's size, turned as it is written
  std::optional<PdfChartSize> pdf_file;        // where the job has a PDF
  std::optional<LensViewLayout> lens;          // where the job has a view
  std::optional<std::string> caption_warning;  // the caption shortened or left out
  LpiRange range;                              // of the strips on the paper
};

// Checks everything that can be refused, in this order: the geometry, strip LPIs of 0 or below,
// the chart text, the file layout, the PDF's page, a compressed chart to standard output or
// without a chart, every output's path
// (only looked at: an output kept in memory has none), the layout, the caption, the lens view,
// the pictures' sizes and the memory the page and pictures need together; for a compressed chart
// the TIFF module is loaded, so that a missing one is refused as the rest. Raises the engine's
// errors and JobError; writes nothing.
ChartPlan PlanChart(const ChartJob& job);

// The plan's file size from the page's: turned as the job writes it, and its bytes where
// uncompressed.
void SetFileSize(ChartPlan& plan, std::int64_t page_width, std::int64_t page_height);

// The chart file's own refusals for a page of width x height pixels, turned as the job writes it
// and at the resolution dpi: those of CheckChartFile, or of CheckCompressedChart for a
// compressed chart.
ChartFileSize CheckChartFileOf(const ChartJob& job, const Resolution& dpi, std::int64_t width, std::int64_t height);

// The page of the plan. Raises ResourceError for a page memory cannot hold.
Raster DrawChart(const ChartPlan& plan);

// A chart whose page a front end draws and holds whole, as the window's Create does: only what is
// refused before the page is sized is checked here (the geometry, then the chart text). The page's
// size, the layout and the chart file are refused as the page is drawn and saved, so a page the
// file cannot hold or strips of LPI 0 or below are still drawn.
struct PagePlan {
  ChartJob job;
  ChartBasis basis;
};

// Raises the errors of BasisOf at the job's resolution, strip height and pixels per inch.
PagePlan PlanPage(const ChartJob& job);

// Sizes page to the plan's page, then lays the chart out and paints it: a page too large to hold
// raises ResourceError as the raster leaves it; an error while laying out or painting leaves it
// empty.
void DrawPage(const PagePlan& plan, Raster& page);

}  // namespace chart
