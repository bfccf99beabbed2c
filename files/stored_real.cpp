#include "files/stored_real.h"

#include <cmath>

#include "files/stop.h"

namespace grader {
namespace {

constexpr int SignificandBits = 40;
constexpr int SmallestExponent = -128;  // 2^-128 is the smallest magnitude kept
constexpr int LargestExponent = 127;    // 2^127 is the first magnitude too large

}  // namespace

StoredReal ToStoredReal(long double value) {
  if (value == 0 || std::isnan(value)) return {};
  int exponent = 0;
  const long double fraction = std::frexp(value, &exponent);  // 0.5 <= |fraction| < 1
  // std::round takes halves away from zero; the scaling is exact.
  const long double significand = std::round(std::ldexp(fraction, SignificandBits));
  const long double rounded = std::ldexp(significand, exponent - SignificandBits);
  const long double magnitude = std::fabs(rounded);
  if (magnitude >= std::ldexp(1.0L, LargestExponent)) RuntimeStop(StopRealTooLarge);
  if (magnitude < std::ldexp(1.0L, SmallestExponent)) return {};
  return {rounded};
}

}  // namespace grader
