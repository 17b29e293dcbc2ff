// A TorchScript module from source, frozen as the model loader freezes a converted one, for
// the tests of the passes that route operators to our kernels. Includes libtorch.
#pragma once

#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <string>

namespace testing_support {

// The module whose methods `source` defines, in evaluation mode and frozen.
inline torch::jit::Module frozenModule(const std::string& source) {
  torch::jit::Module module("Module");
  module.define(source);
  module.eval();
  return torch::jit::freeze_module(module);
}

}  // namespace testing_support
