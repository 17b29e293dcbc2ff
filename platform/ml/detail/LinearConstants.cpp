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
  at::Tensor b;
  if (bias.isTensor()) {
    b = bias.toTensor();
    if (b.scalar_type() != at::kFloat || b.layout() != at::kStrided || b.dim() != 1 ||
        b.size(0) != w.size(0) || !b.is_contiguous()) {
      return std::nullopt;
    }
  } else if (!bias.isNone()) {
    return std::nullopt;
  }
  return LinearConstants{w, b};
}

}  // namespace platform::detail
