// Extended floating point and the faulting arithmetic every computation of the chart uses.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace chart {

// The bits of a binary128 number (sign, 15-bit exponent, 112-bit fraction) rounded, to nearest
// even, to the 64-bit significand of the x87 extended type; infinities and NaNs pass unchanged.
// Quad's exponent range is the extended type's, and so are its subnormals' steps once rounded:
// dropping the 49 lowest fraction bits is the same rounding for normal and subnormal numbers, and
// the carry moves into the exponent (up to infinity) by itself.
constexpr unsigned __int128 RoundQuadBitsTo64(unsigned __int128 bits) {
  constexpr int kDropped = 112 - 63;
  constexpr unsigned __int128 kSign = static_cast<unsigned __int128>(1) << 127;
  constexpr unsigned __int128 kExponent = static_cast<unsigned __int128>(0x7fff) << 112;
  if ((bits & kExponent) == kExponent) return bits;
  const unsigned __int128 sign = bits & kSign;
  unsigned __int128 magnitude = bits & ~kSign;
  const unsigned __int128 low_mask = (static_cast<unsigned __int128>(1) << kDropped) - 1;
  const unsigned __int128 odd = (magnitude >> kDropped) & 1;
  magnitude += (low_mask >> 1) + odd;
  return sign | (magnitude & ~low_mask);
}

#ifndef __EMSCRIPTEN__
// All chart arithmetic is done with a 64-bit significand; ties and exact products depend on it.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the chart arithmetic needs an 80-bit extended type (64-bit significand)");
#else
static_assert(std::numeric_limits<long double>::digits == 113, "WebAssembly's long double is IEEE quad");

// WebAssembly has no 80-bit type: its long double is IEEE quad, and every result is rounded from
// there to a 64-bit significand, so the page computes what the command does. Rounding twice
// (113, then 64 bits) differs only where the quad result falls exactly on a 64-bit tie: never seen.
class Extended {
 public:
  constexpr Extended() = default;
  template <class T>
    requires std::is_arithmetic_v<T>
  Extended(T v) : v_(Rounded(static_cast<long double>(v))) {}

  template <class T>
    requires std::is_arithmetic_v<T>
  explicit operator T() const { return static_cast<T>(v_); }

  friend Extended operator+(Extended a, Extended b) { return Extended(a.v_ + b.v_); }
  friend Extended operator-(Extended a, Extended b) { return Extended(a.v_ - b.v_); }
  friend Extended operator*(Extended a, Extended b) { return Extended(a.v_ * b.v_); }
  friend Extended operator/(Extended a, Extended b) { return Extended(a.v_ / b.v_); }
  friend Extended operator-(Extended a) { return Extended(-a.v_); }
  friend Extended operator+(Extended a) { return a; }
  Extended& operator+=(Extended b) { return *this = *this + b; }
  Extended& operator-=(Extended b) { return *this = *this - b; }
  Extended& operator*=(Extended b) { return *this = *this * b; }
  Extended& operator/=(Extended b) { return *this = *this / b; }
  friend bool operator==(Extended a, Extended b) { return a.v_ == b.v_; }
  friend bool operator<(Extended a, Extended b) { return a.v_ < b.v_; }
  friend bool operator>(Extended a, Extended b) { return a.v_ > b.v_; }
  friend bool operator<=(Extended a, Extended b) { return a.v_ <= b.v_; }
  friend bool operator>=(Extended a, Extended b) { return a.v_ >= b.v_; }

 private:
  static long double Rounded(long double v) {
    return __builtin_bit_cast(long double, RoundQuadBitsTo64(__builtin_bit_cast(unsigned __int128, v)));
  }
  long double v_ = 0;
};
#endif

// The library's classification and magnitude of an extended number, on either representation.
inline bool IsNan(Extended v) { return std::isnan(static_cast<long double>(v)); }
inline bool IsFinite(Extended v) { return std::isfinite(static_cast<long double>(v)); }
inline Extended Abs(Extended v) { return std::fabs(static_cast<long double>(v)); }

// a / b, raising "Floating point division by zero" (or the invalid operation for 0 / 0).
Extended Divide(Extended a, Extended b);

// v itself, raising "Floating point overflow" for an infinity and the invalid operation for NaN.
Extended Checked(Extended v);

// Nearest integer, ties to even; the invalid operation when it does not fit signed 64-bit.
std::int64_t Round(Extended v);

// Drops the fraction toward zero; the invalid operation when it does not fit signed 64-bit.
std::int64_t Trunc(Extended v);

}  // namespace chart
