/*
 * Turns each row index into a rounded percentage and tells the callback only when that percentage
 * changes.
 */
#include "files/file_progress.h"

namespace chart {

RowProgress::RowProgress(const FileProgress& progress, std::int64_t rows)
    : progress_(progress), percent_per_row_(Divide(100, rows)) {}

void RowProgress::BeforeRow(std::int64_t y) {
  if (!progress_) return;
  const int percent = static_cast<int>(Round(percent_per_row_ * y));
  // shown_ starts at -1, so row 0 always reports its 0.
  if (percent != shown_) progress_(shown_ = percent);
}

}  // namespace chart
