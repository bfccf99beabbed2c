// The stored form of a real: a sign, a 40-bit significand and a range of
// magnitudes from 2^-128 to just below 2^127.
#pragma once

#include "files/stop.h"

namespace grader {

struct StoredReal {
  long double Value = 0;  // always exactly representable in the stored form
};

// Rounds `value` to a 40-bit significand, to nearest with halves away from
// zero. A magnitude below 2^-128 becomes 0; one of 2^127 or more after
// rounding ends the run with stop 205, located in the file layer: the stop
// belongs to the stored form, whoever asked for the conversion.
StoredReal ToStoredReal(long double value);

}  // namespace grader
