// A chart job carried out: the chart drawn once from its parameters and written to every output
// asked for, all refusals made before any file is touched, the files taking their places together.
// It runs in phases that a front end may take one by one: the plan (PlanChart, every check and the
// one layout), the page drawn (DrawChart) or painted band by band as each output reads it
// (PageSource), each output written into its sink (JobSinks, WriteOutputs) and the commit of
// every file together (CommitOutputs), or the abort.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "drawing/page_rows.h"
#include "files/chart_file_size.h"
#include "files/file_progress.h"
#include "job/chart_job.h"
#include "job/chart_plan.h"
#include "job/job_sinks.h"
#include "job/page_source.h"

namespace chart {

class Raster;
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

// The plan's preview (its job has one) written into sink from page, one-bit or grey as the job
// asks: for a front end that makes it apart from the other files.
void WritePreviewOutput(const ChartPlan& plan, PageSource& page, Sink& sink);

// The rows the chart file holds, read from page: upright, or turned for lenses across the sheet.
std::unique_ptr<PageRows> FileRowsOf(const ChartJob& job, PageSource& page);

// The files take their places together (see JobSinks::Commit), and progress hears it
// (Committed) while the ending signals are still held back.
void CommitOutputs(JobSinks& sinks, const JobProgress& progress, const JobSummary& summary);

// A chart job carried out as one transaction: planned once (every check, the one layout, the
// resolution and the file's size), its outputs opened (temporary files made beside their
// destinations), written, then committed together or aborted; what it tells of itself is taken
// from the plan once. Every front end runs its jobs through one: the command, the page, the
// window's Create (its page drawn whole, ChartRun::Drawn) and Save, the fuzz target.
class ChartRun {
public:
  // Plans the job (PlanChart): raises what PlanChart raises; nothing is made. The outputs read
  // the page in bands painted from the plan's layout.
  explicit ChartRun(const ChartJob& job);
  // The job's chart file alone, of a page a front end holds and that outlives the run (the
  // window's): the file's refusals for that page (CheckChartFileOf) are made as it is opened.
  ChartRun(const ChartJob& job, const Raster& page);
  // The window's Create: only what is refused before the page is sized is checked (PlanPage), then
  // the page is drawn whole into page (DrawPage), which the front end holds and shows; the run's
  // chart file is of that page. Raises what PlanPage and DrawPage raise.
  static std::unique_ptr<ChartRun> Drawn(const ChartJob& job, Raster& page);
  ChartRun(const ChartRun&) = delete;
  ChartRun& operator=(const ChartRun&) = delete;

  const ChartPlan& Plan() const { return plan_; }
  // The range, the file's size and resolution, and once written the warnings.
  const JobSummary& Summary() const { return summary_; }
  // Where the outputs read the page; ReadFrom gives them one drawn whole instead, which must
  // outlive the run.
  PageSource& Page() { return *page_; }
  void ReadFrom(const Raster& page);

  // The outputs' sinks made (the temporary files created), of every output of the job, or of those
  // listed; progress hears Checked. Raises JobError for a file the system refuses to make.
  // Where the chart file goes, where the front end names it once the page is drawn (the window's
  // Save): before Open.
  void SetChart(const OutputTarget& target);
  void Open(const JobProgress& progress = {});
  void Open(const std::vector<OutputKind>& outputs, const JobProgress& progress = {});
  // The opened output's sink, and its memory where kept there; null where not opened.
  Sink* Of(OutputKind output);
  MemorySink* Memory(OutputKind output);
  // Writing or committing a run whose outputs were not opened is a fault of the caller's, raised
  // as std::logic_error.
  // Writes every opened output from the page (WriteOutputs; a run over a page held writes its
  // chart file), and adds the warnings to the summary. Raises the writers' errors.
  void Write(const JobProgress& progress = {});
  // Every opened file takes its place, together (CommitOutputs); progress hears Committed.
  void Commit(const JobProgress& progress = {});
  // Every temporary file goes; no destination changes. A run whose writing or commit failed is
  // aborted so, or as it ends; a run left uncommitted too.
  void Abort();

private:
  // The opened outputs' sinks; raises std::logic_error where the run was not opened.
  JobSinks& Sinks();

  ChartPlan plan_;
  JobSummary summary_;
  bool held_ = false;  // over a page a front end holds: its chart file alone
  std::optional<PageSource> page_;
  std::unique_ptr<JobSinks> sinks_;
};

// The whole run in order: plan, open, write from bands of the page, commit.
// Checks everything that can be refused (the geometry, strip LPIs of 0 or below, the chart text, the file layout, every
// path, the pictures' sizes and the memory the bands and pictures need together), loads the TIFF
// module for a compressed chart and creates the temporary files (all before the stage Checked, so
// a path the system refuses to create is refused before anything is told), draws the page once,
// writes every file and commits them together. Raises the engine's errors and JobError; on any
// error no destination has changed and no temporary file is left. Messages use the files' names;
// progress may be empty.
JobSummary RunChartJob(const ChartJob& job, const JobProgress& progress = {});

}  // namespace chart
