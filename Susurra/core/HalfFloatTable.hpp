// The float value of every half-precision bit pattern, for loops over a step's tens of
// thousands of logits: a look-up in place of a call per logit, the same values.
#pragma once

namespace susurra {

// 65536 floats indexed by the half's bits, built on first use from `Float16::toFloat`;
// thread-safe.
const float* halfFloatTable();

}  // namespace susurra
