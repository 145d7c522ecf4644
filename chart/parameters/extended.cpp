#include "parameters/extended.h"

#include <cmath>

#include "core/errors.h"

namespace chart {
namespace {

// 2^63 is exact in the extended type; every integral value in [-2^63, 2^63) fits signed 64-bit.
const Extended kTwoTo63 = 9223372036854775808.0L;

std::int64_t ToInt64(Extended integral) {
  if (!(integral >= -kTwoTo63 && integral < kTwoTo63)) throw MathError(MathError::Kind::InvalidOperation);
  return static_cast<std::int64_t>(integral);
}

}  // namespace

Extended Divide(Extended a, Extended b) {
  if (b == 0) {
    if (a == 0 || IsNan(a)) throw MathError(MathError::Kind::InvalidOperation);
    throw MathError(MathError::Kind::DivisionByZero);
  }
  return Checked(a / b);
}

Extended Checked(Extended v) {
  if (IsNan(v)) throw MathError(MathError::Kind::InvalidOperation);
  if (!IsFinite(v)) throw MathError(MathError::Kind::Overflow);
  return v;
}

// rint rounds as nearbyint does, in the same (default) mode, without saving and restoring the
// floating-point environment on every call: it is called for every row written.
std::int64_t Round(Extended v) { return ToInt64(std::rint(static_cast<long double>(v))); }

std::int64_t Trunc(Extended v) { return ToInt64(std::trunc(static_cast<long double>(v))); }

}  // namespace chart
