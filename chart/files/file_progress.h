// How far one file is written, as the percentage a progress bar shows.
#pragma once

#include <cstdint>
#include <functional>

#include "parameters/extended.h"

namespace chart {

// Called before a row whose (100 / height) x row, rounded, differs from the value given last:
// before the first row, and then each time the bar would move.
using FileProgress = std::function<void(int percent)>;

// The rows written turned into the percentage FileProgress hears: (100 / rows) x row, rounded,
// told before a row only when it differs from the value told last. rows must be above 0.
class RowProgress {
public:
  RowProgress(const FileProgress& progress, std::int64_t rows);
  void BeforeRow(std::int64_t y);

private:
  const FileProgress& progress_;
  Extended percent_per_row_;
  int shown_ = -1;
};

}  // namespace chart
