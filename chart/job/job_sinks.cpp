/*
 * Builds one sink per job output and routes later calls to them. A dropped in-memory output gets a
 * null sink, and a kept one gets a memory sink whose pointer is saved for the caller. The
 * standard-output path writes straight to descriptor 1, and any other path becomes an AtomicFile.
 * Flush and Abort touch only the AtomicFile entries, while Commit hands CommitAll each entry's
 * file pointer, which is null for the rest.
 */
#include "job/job_sinks.h"

#include <unistd.h>

#include "parameters/errors.h"


namespace chart {

JobSinks::JobSinks(const ChartJob& job) {
  for (const auto& [output, file] : OutputsOf(job)) {
    Entry entry{output, nullptr};
    if (file->in_memory && file->dropped) {
      entry.sink = std::make_unique<NullSink>();
    } else if (file->in_memory) {
      auto memory = std::make_unique<MemorySink>();
      entry.memory = memory.get();
      entry.sink = std::move(memory);
    } else if (file->path == kStandardOutput) {
      entry.sink = std::make_unique<DescriptorSink>(STDOUT_FILENO);
    } else {
      try {
        auto atomic = std::make_unique<AtomicFile>(file->path);
        entry.file = atomic.get();
        entry.sink = std::move(atomic);
      } catch (const FileError& e) {
        // The FileError is rewrapped with the output, so the error says which output could not be
        // created.
        throw JobError::Creating(e, output);
      }
    }
    entries_.push_back(std::move(entry));
  }
}

Sink* JobSinks::Of(OutputKind output) {
  for (Entry& e : entries_)
    if (e.output == output) return e.sink.get();
  return nullptr;
}

MemorySink* JobSinks::Memory(OutputKind output) {
  for (const Entry& e : entries_)
    if (e.output == output) return e.memory;
  return nullptr;
}

void JobSinks::Flush() {
  for (Entry& e : entries_)
    if (e.file) e.file->Flush();
}

void JobSinks::Commit() {
  std::vector<AtomicFile*> files;
  // Entries that are not files add a null pointer here.
  for (Entry& e : entries_) files.push_back(e.file);
  CommitAll(files);
}

void JobSinks::Abort() {
  for (Entry& e : entries_)
    if (e.file) {
      // Only file entries are dropped, and nulling file makes a later Flush pass over them.
      e.sink.reset();
      e.file = nullptr;
    }
}

}  // namespace chart
