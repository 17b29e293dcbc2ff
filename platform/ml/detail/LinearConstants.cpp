/*
 * Accepts a layer's constants only as a pair: the weight is checked first, and its row count is
 * the length the bias must have.
 */
#include "platform/ml/detail/LinearConstants.hpp"

#include <ATen/core/ivalue.h>

namespace platform::detail {

std::optional<LinearConstants> floatLinearConstants(const c10::IValue& weight, const c10::IValue& bias) {
  if (!weight.isTensor()) return std::nullopt;
  const at::Tensor w = weight.toTensor();
  if (w.scalar_type() != at::kFloat || w.layout() != at::kStrided || w.dim() != 2 || !w.is_contiguous() ||
      w.requires_grad()) {
    return std::nullopt;
  }
  // Stays undefined when the bias is None, which still counts as success.
  at::Tensor b;
  if (!floatLayerBias(bias, w.size(0), true, b)) return std::nullopt;
  return LinearConstants{w, b};
}

bool floatLayerBias(const c10::IValue& value, std::int64_t outputs, bool contiguous, at::Tensor& bias) {
  if (value.isNone()) return true;
  if (!value.isTensor()) return false;
  const at::Tensor b = value.toTensor();
  if (b.scalar_type() != at::kFloat || b.layout() != at::kStrided || b.dim() != 1 || b.size(0) != outputs ||
      (contiguous && !b.is_contiguous())) {
    return false;
  }
  // Assigned only after every check, so a rejected value leaves the caller's tensor untouched.
  bias = b;
  return true;
}

}  // namespace platform::detail
