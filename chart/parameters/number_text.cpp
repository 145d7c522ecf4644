#include "parameters/number_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"

namespace chart {
namespace {

char g_separator = '.';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void NotDecimal(std::string_view text) {
  throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void NotInteger(std::string_view text) {
  throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

// 10^n; exact in the extended type up to 10^27, which covers every ordinary field text.
Extended PowerOfTen(std::int64_t n) {
  if (n <= 27) {
    Extended p = 1;
    for (std::int64_t i = 0; i < n; ++i) p *= 10;
    return p;
  }
#ifdef __EMSCRIPTEN__
  // The library's quad pow works in double: 10^n by squaring in quad instead, exact to 10^48 and
  // so rounded once to the extended type's 64 bits there.
  long double p = 1, square = 10;
  for (; n > 0; n /= 2, square *= square)
    if (n % 2) p *= square;
  return p;
#else
  return std::pow(10.0L, static_cast<Extended>(n));
#endif
}

// Reads the digits of s from position i into mantissa; returns how many were read.
std::size_t ReadDigits(std::string_view s, std::size_t& i, Extended& mantissa) {
  std::size_t start = i;
  for (; i < s.size() && IsDigit(s[i]); ++i) mantissa = mantissa * 10 + (s[i] - '0');
  return i - start;
}

}  // namespace

char DecimalSeparator() { return g_separator; }

void SetDecimalSeparator(char separator) { g_separator = separator; }

void ReadDecimalSeparator() {
  char separator = '.';
  if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    // Only a one-byte separator can stand in a field text; others fall back to the full stop.
    if (radix && radix[0] != '\0' && radix[1] == '\0') separator = radix[0];
    freelocale(numeric);
  }
  g_separator = separator;
}

Extended ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  Extended mantissa = 0;
  std::size_t digits = ReadDigits(text, i, mantissa);
  std::int64_t fraction_digits = 0;
  bool separator = i < n && text[i] == g_separator;
  if (separator) {
    ++i;
    fraction_digits = static_cast<std::int64_t>(ReadDigits(text, i, mantissa));
  }
  if (digits == 0 && !separator) NotDecimal(text);

  std::int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    // Digits are taken only while the exponent is below 500; one left over fails below.
    while (i < n && IsDigit(text[i]) && exponent < 500) exponent = exponent * 10 + (text[i++] - '0');
    if (exponent_negative) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) NotDecimal(text);

  Extended value = 0;
  if (mantissa != 0) {
    std::int64_t power = exponent - fraction_digits;
    value = power >= 0 ? mantissa * PowerOfTen(power) : mantissa / PowerOfTen(-power);
    if (!IsFinite(value)) NotDecimal(text);
  }
  return negative ? -value : value;
}

std::int32_t ParseInteger(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }

  const std::size_t start = i;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  for (; i < n; ++i) {
    int d = hex ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) NotInteger(text);
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (magnitude > limit) NotInteger(text);
  }
  if (i == start) NotInteger(text);

  // A hexadecimal value is a 32-bit two's-complement pattern: $FFFFFFFF reads as -1.
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::string DecimalText(Extended value) {
  if (value == 0) return "0";
  if (!IsFinite(value)) throw MathError(IsNan(value) ? MathError::Kind::InvalidOperation : MathError::Kind::Overflow);
  // Fifteen significant digits: d.dddddddddddddde±x, rounded by the C library.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14Le", static_cast<long double>(value));
  std::string_view s(buffer);
  std::string sign = s[0] == '-' ? "-" : "";
  if (!sign.empty()) s.remove_prefix(1);
  std::string digits;
  std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (IsDigit(c)) digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // E as in 0.d1d2... x 10^E.
  const long exp = std::strtol(buffer + (sign.empty() ? 0 : 1) + e + 1, nullptr, 10) + 1;

  if (exp < -3 || exp > 15) {
    std::string text = sign + digits.substr(0, 1);
    if (digits.size() > 1) text += g_separator + digits.substr(1);
    char tail[32];
    std::snprintf(tail, sizeof tail, "E%+03ld", exp - 1);
    return text + tail;
  }
  if (exp <= 0) return sign + "0" + g_separator + std::string(static_cast<std::size_t>(-exp), '0') + digits;
  const std::size_t whole = static_cast<std::size_t>(exp);
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + g_separator + digits.substr(whole);
}

std::string IntegerText(std::int64_t value) { return std::to_string(value); }

}  // namespace chart
