// Where a job's outputs go, and how they take their places: each file output is a temporary file
// beside its destination until all are committed together (or none, on abort); standard output
// is written as it comes; an output kept in memory stays there for the caller.
#pragma once

#include <memory>
#include <vector>

#include "files/atomic_file.h"
#include "files/sink.h"
#include "job/chart_job.h"

namespace chart {

class JobSinks {
public:
  // A sink for each output of the job, in the order of OutputKind: the temporary files are created
  // at once. Raises JobError (CannotCreate, OpenDescriptor) for a file the system refuses to make.
  explicit JobSinks(const ChartJob& job);
  // Aborts what is not committed.
  ~JobSinks() = default;
  JobSinks(const JobSinks&) = delete;
  JobSinks& operator=(const JobSinks&) = delete;

  // The output's sink; null where the job has no such output.
  Sink* Of(OutputKind output);
  // The output's sink where it is kept in memory; null otherwise.
  MemorySink* Memory(OutputKind output);

  // Every file output's bytes on the disk (AtomicFile::Flush), before the signals are held for
  // the commit. Raises WriteError naming the file.
  void Flush();
  // Every file output takes its place, all together or none (CommitAll), signals held meanwhile.
  void Commit();
  // Every temporary file goes; no destination changes.
  void Abort();

private:
  struct Entry {
    OutputKind output;
    std::unique_ptr<Sink> sink;
    AtomicFile* file = nullptr;  // the sink, where it is a file that takes its place
    MemorySink* memory = nullptr;
  };
  std::vector<Entry> entries_;
};

}  // namespace chart
