#include "parameters/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

// The page's rounding of quad results to a 64-bit significand, checked natively against the x87
// arithmetic the command uses: operands of 64 bits, the operation done exactly enough in quad
// (__float128) and rounded by RoundQuadBitsTo64, must give the bits the x87 unit gives.
namespace chart {
namespace {

__float128 QuadOf(long double v) { return static_cast<__float128>(v); }  // exact: 64 bits fit in 113

long double RoundedToExtended(__float128 q) {
  unsigned __int128 bits;
  std::memcpy(&bits, &q, sizeof bits);
  bits = RoundQuadBitsTo64(bits);
  std::memcpy(&q, &bits, sizeof bits);
  return static_cast<long double>(q);  // exact now that 64 bits remain
}

::testing::AssertionResult SameBits(long double expected, long double actual) {
  if (std::memcmp(&expected, &actual, 10) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << "x87 " << expected << ", rounded quad " << actual;
}

// A random number of 64 significant bits with an exponent from the chart's range and beyond.
long double RandomOperand(std::mt19937_64& random, int max_exponent) {
  std::uniform_int_distribution<int> exponent(-max_exponent, max_exponent);
  const long double significand = static_cast<long double>(random() | (1ull << 63)) * 0x1p-63L;
  const long double v = std::ldexp(significand, exponent(random));
  return random() % 2 ? -v : v;
}

TEST(Extended, RoundedQuadMatchesX87ForTheFourOperations) {
  std::mt19937_64 random(20261214);
  for (int max_exponent : {0, 4, 70, 16000}) {
    for (int i = 0; i < 400000; ++i) {
      const long double a = RandomOperand(random, max_exponent), b = RandomOperand(random, max_exponent);
      ASSERT_TRUE(SameBits(a + b, RoundedToExtended(QuadOf(a) + QuadOf(b)))) << std::hexfloat << a << " + " << b;
      ASSERT_TRUE(SameBits(a - b, RoundedToExtended(QuadOf(a) - QuadOf(b)))) << std::hexfloat << a << " - " << b;
      ASSERT_TRUE(SameBits(a * b, RoundedToExtended(QuadOf(a) * QuadOf(b)))) << std::hexfloat << a << " * " << b;
      ASSERT_TRUE(SameBits(a / b, RoundedToExtended(QuadOf(a) / QuadOf(b)))) << std::hexfloat << a << " / " << b;
    }
  }
}

// Ties to even, the carry into the exponent, overflow, subnormals, and what passes unchanged.
TEST(Extended, RoundingEdges) {
  const long double one_ulp = 0x1p-63L;  // of 1
  const long double largest = std::numeric_limits<long double>::max(), infinity = HUGE_VALL;
  const struct Case {
    __float128 quad;
    long double expected;
  } cases[] = {
      {QuadOf(1) + QuadOf(one_ulp) / 2, 1.0L},                                  // tie, down to even
      {QuadOf(1) + 3 * QuadOf(one_ulp) / 2, 1 + 2 * one_ulp},                   // tie, up to even
      {QuadOf(1) + QuadOf(one_ulp) / 2 + QuadOf(0x1p-100L), 1 + one_ulp},       // above the tie
      {QuadOf(2) - QuadOf(one_ulp) / 4, 2.0L},                                  // carry into the exponent
      {QuadOf(largest) + QuadOf(0x1p16318L), largest},                          // below the tie past it
      {QuadOf(largest) + QuadOf(0x1p16319L), infinity},                         // tie past the largest
      {-QuadOf(largest) - QuadOf(0x1p16319L), -infinity},
      {QuadOf(0x1p-16445L) * 3 / 2, 0x1p-16444L},                               // smallest steps, tie
      {QuadOf(0x1p-16445L) / 4, 0.0L},
      {-QuadOf(0.0L), -0.0L},
      {QuadOf(infinity), infinity},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameBits(c.expected, RoundedToExtended(c.quad)));
  EXPECT_TRUE(std::isnan(RoundedToExtended(QuadOf(NAN))));
}

}  // namespace
}  // namespace chart
