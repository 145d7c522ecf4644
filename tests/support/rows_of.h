// A page a test holds whole, read as the engine reads every page: through PageRows.
#pragma once

#include <optional>

#include "drawing/page_rows.h"
#include "drawing/raster.h"

namespace chart {

// The rows live until the end of the full expression that calls this, as long as a reader of
// them within it: MakePreview(RowsOf(page), dpi).
inline PageRows& RowsOf(const Raster& page, std::optional<UprightRows>&& rows = {}) { return rows.emplace(page); }

}  // namespace chart
