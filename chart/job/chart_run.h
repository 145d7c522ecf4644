// A chart job carried out: the chart drawn once from its parameters and written to every output
// asked for, all refusals made before any file is touched, the files taking their places together.
// It runs in phases that a front end may take one by one: the plan (PlanChart, every check and the
// one layout), the page drawn (DrawChart) or painted band by band as each output reads it
// (PageSource), each output written into its sink (JobSinks, WriteOutputs) and the commit of
// every file together (CommitOutputs), or the abort.
#pragma once

#include <memory>

#include "drawing/page_rows.h"
#include "files/chart_file_size.h"
#include "files/file_progress.h"
#include "job/chart_job.h"

namespace chart {

struct ChartPlan;
class JobSinks;
class Raster;
class PageSource;
class Sink;

// Writes the plan's drawn page into the chart's sink, measures it (every job warns, report or
// not), and writes the preview, the lens view and the report into theirs; commits nothing.
// Raises the writers' errors. The page is read from source: from the plan's layout, band by band,
// it is never held whole; or the page a front end holds.
JobSummary WriteOutputs(const ChartPlan& plan, PageSource& source, JobSinks& sinks, const JobProgress& progress = {});

// Writes the page read from page into sink as the job's chart file of the size checked (upright
// or turned, through Tagwright's header or libtiff, as the job says); a write error that names no
// file names the chart's. Raises the chart writers' errors.
void WriteChartOutput(const ChartJob& job, const CheckedChartFile& file, PageSource& page, Sink& sink,
                      const FileProgress& progress = {});

// Writes the page read from page into sink as the job's PDF of the size checked, turned as the
// chart file is; a write error that names no file names the PDF's. Raises the PDF writer's errors.
void WritePdfOutput(const ChartJob& job, const PdfChartSize& size, PageSource& page, Sink& sink,
                    const FileProgress& progress = {});

// The plan's lens view (its job has one) written into sink, from the few rows it reads of page:
// its panels in one picture or its frames as an animation, as the plan laid it out.
void WriteLensViewOutput(const ChartPlan& plan, PageSource& page, Sink& sink);

// The job's preview (its job has one) written into sink from page, one-bit or grey as the job
// asks: for a front end that makes it apart from the other files.
void WritePreviewOutput(const ChartJob& job, PageSource& page, Sink& sink);

// The rows the chart file holds, read from page: upright, or turned for lenses across the sheet.
std::unique_ptr<PageRows> FileRowsOf(const ChartJob& job, PageSource& page);

// The chart file alone, for a front end that holds its page (the window's Save): the file's
// refusals (CheckChartFileOf) before anything is made, then the job's sinks, its chart written as
// WriteOutputs writes it, and the commit. On any error no destination has changed.
void SaveChart(const ChartJob& job, const Raster& page, const FileProgress& progress = {});

// The files take their places together (see JobSinks::Commit), and progress hears it
// (Committed) while the ending signals are still held back.
void CommitOutputs(JobSinks& sinks, const JobProgress& progress, const JobSummary& summary);

// The phases in order: PlanChart, JobSinks, WriteOutputs from bands of the page (PageSource of
// the plan's layout), CommitOutputs.
// Checks everything that can be refused (the geometry, strip LPIs of 0 or below, the chart text, the file layout, every
// path, the pictures' sizes and the memory the bands and pictures need together), loads the TIFF
// module for a compressed chart and creates the temporary files (all before the stage Checked, so
// a path the system refuses to create is refused before anything is told), draws the page once,
// writes every file and commits them together. Raises the engine's errors and JobError; on any
// error no destination has changed and no temporary file is left. Messages use the files' names;
// progress may be empty.
JobSummary RunChartJob(const ChartJob& job, const JobProgress& progress = {});

}  // namespace chart
