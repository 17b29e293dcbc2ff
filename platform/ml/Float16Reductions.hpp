// Reductions over a run of half-precision values (a decoding step's logits, tens of
// thousands a step): the largest value and where it first occurs, and the sum of
// exponentials behind a log-softmax. A 512-bit or 256-bit form runs where the processor has
// it and a plain one elsewhere; all perform the same operations in the same order, so all
// give the same bits. Stateless; thread-safe.
#pragma once

#include <cstdint>

#include "platform/ml/Float16.hpp"

namespace platform {

struct HalfMaximum {
  float value = 0;         // the largest value that is a number (-infinity when none is)
  std::int64_t index = 0;  // the first position holding a value equal to it
  bool sawNaN = false;     // whether a NaN was passed over
};

// The largest of `count` (at least 1) values, NaNs passed over.
HalfMaximum largestHalf(const Float16* values, std::int64_t count, bool wide = true);

// The sum over `count` values of e^(double(v - shift)), v - shift taken in float. Summed in
// double in eight lanes (value i into lane i mod 8) added in order at the end, the
// exponential computed in double within 2 ulp; a term under 2^-1074 counts as zero. NaN
// when a value or the shift is NaN (or the shift is infinite and a value equals it).
double sumOfExponentials(const Float16* values, std::int64_t count, float shift, bool wide = true);

// Whether vector forms run here (else `wide` is ignored).
bool hasWideHalfReductions();

}  // namespace platform
