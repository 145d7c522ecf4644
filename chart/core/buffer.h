// Working buffers beside the page: a buffer the machine cannot give is the system's "Out of
// memory", never a bare std::bad_alloc.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "core/errors.h"

namespace chart {

template <typename T>
std::vector<T> Buffer(std::size_t count) {
  try {
    return std::vector<T>(count);
  } catch (const std::bad_alloc&) {
    throw ResourceError(ResourceError::kOutOfMemory);
  }
}

}  // namespace chart
