// A float layer's weights and bias as a frozen graph holds them, checked once for the passes
// that move such layers onto our kernels.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdint>
#include <optional>

namespace c10 {
struct IValue;
}

namespace platform::detail {

struct LinearConstants {
  at::Tensor weight;  // outputs × inputs, dense float
  at::Tensor bias;    // outputs, dense float; undefined for none
};

// The layer's constants; none when `weight` is not a dense float matrix without gradients or
// `bias` neither None nor a dense float vector of one value per output.
std::optional<LinearConstants> floatLinearConstants(const c10::IValue& weight, const c10::IValue& bias);

// A float layer's optional bias: true, with `bias` set (left undefined for None), when `value`
// is None or a dense float vector of `outputs` values (and contiguous, where `contiguous`
// asks it); false for anything else.
bool floatLayerBias(const c10::IValue& value, std::int64_t outputs, bool contiguous, at::Tensor& bias);

}  // namespace platform::detail
