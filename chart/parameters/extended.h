// Extended floating point and the faulting arithmetic every computation of the chart uses.
#pragma once

#include <cstdint>
#include <limits>

namespace chart {

// All chart arithmetic is done with a 64-bit significand; ties and exact products depend on it.
using Extended = long double;
#ifndef __EMSCRIPTEN__
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the chart arithmetic needs an 80-bit extended type (64-bit significand)");
#else
// WebAssembly has no 80-bit type: its long double is IEEE quad (113-bit significand), whose results
// match wherever no rounding falls on a tie at 64 bits; the page's tests compare its charts with
// the command's.
static_assert(std::numeric_limits<Extended>::digits >= 64, "the chart arithmetic needs at least 64 bits");
#endif

// a / b, raising "Floating point division by zero" (or the invalid operation for 0 / 0).
Extended Divide(Extended a, Extended b);

// v itself, raising "Floating point overflow" for an infinity and the invalid operation for NaN.
Extended Checked(Extended v);

// Nearest integer, ties to even; the invalid operation when it does not fit signed 64-bit.
std::int64_t Round(Extended v);

// Drops the fraction toward zero; the invalid operation when it does not fit signed 64-bit.
std::int64_t Trunc(Extended v);

}  // namespace chart
