// Writing dynamically quantized (int8) linear layers into TorchScript modules built in
// process: the packing of a weight, and compilation with the quantized operators in scope.
// For model fixtures and benchmarks; includes libtorch.
#pragma once

#include <torch/script.h>

#include <string>

namespace testing_support {

// The packed int8 parameters of a linear layer (per-tensor symmetric scale; an undefined
// `bias` for none), to register
// as a module attribute and use as `quantized.linear_dynamic(x, self.<name>, False)`.
c10::IValue packQuantizedLinear(const at::Tensor& weight, const at::Tensor& bias);

// As packQuantizedLinear, with a symmetric scale for each output's row.
c10::IValue packQuantizedLinearPerOutput(const at::Tensor& weight, const at::Tensor& bias);

// Compiles `source` into `module` with `quantized.<op>` resolving to the quantized
// operators, which the default in-process resolver does not know.
void defineWithQuantizedOps(torch::jit::Module& module, const std::string& source);

}  // namespace testing_support
