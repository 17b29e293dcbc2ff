/*
 * Quantizes float weights to int8 with zero point 0, then packs them through the registered
 * prepack operator. Both public packers differ only in how they choose scales and share packed()
 * for the rest. Compilation goes through a resolver that adds one name to the native one.
 */
#include "tests/support/ml/QuantizedLinear.hpp"

#include <torch/csrc/jit/frontend/resolver.h>

namespace testing_support {
namespace {

struct QuantizedOpsResolver : torch::jit::Resolver {
  std::shared_ptr<torch::jit::SugaredValue> resolveValue(const std::string& name,
                                                         torch::jit::GraphFunction& function,
                                                         const torch::jit::SourceRange& location) override {
    if (name == "quantized") return std::make_shared<torch::jit::BuiltinModule>("quantized");
    return torch::jit::nativeResolver()->resolveValue(name, function, location);
  }
  c10::TypePtr resolveType(const std::string& name, const torch::jit::SourceRange& location) override {
    return torch::jit::nativeResolver()->resolveType(name, location);
  }
};

c10::IValue packed(const at::Tensor& quantized, const at::Tensor& bias) {
  auto prepack = c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_prepack", "");
  // An undefined bias becomes None. The boxed call replaces the arguments with its result, hence
  // stack[0].
  torch::jit::Stack stack{quantized, bias.defined() ? c10::IValue(bias) : c10::IValue()};
  prepack.callBoxed(&stack);
  return stack[0];
}

}  // namespace

c10::IValue packQuantizedLinear(const at::Tensor& weight, const at::Tensor& bias) {
  // A largest magnitude of 2.54 gives scale 0.02, so ±2.54 map to ±127. The floor keeps an
  // all-zero weight from giving scale 0.
  const double scale = std::max(weight.abs().max().item<double>(), 1e-12) / 127.0;
  return packed(at::quantize_per_tensor(weight, scale, 0, at::kQInt8), bias);
}

c10::IValue packQuantizedLinearPerOutput(const at::Tensor& weight, const at::Tensor& bias) {
  // Reducing dimension 1 leaves one scale per row, matching the channel axis 0 passed below.
  const at::Tensor scales = weight.abs().amax(1).clamp_min(1e-12).to(at::kDouble) / 127.0;
  const at::Tensor zeros = at::zeros({weight.size(0)}, at::kLong);
  return packed(at::quantize_per_channel(weight, scales, zeros, 0, at::kQInt8), bias);
}

void defineWithQuantizedOps(torch::jit::Module& module, const std::string& source) {
  module.define(source, std::make_shared<QuantizedOpsResolver>());
}

}  // namespace testing_support
