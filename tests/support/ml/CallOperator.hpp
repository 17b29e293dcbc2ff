// Calling a registered operator by name, for tests and benchmarks of our own operators.
// Includes libtorch.
#pragma once

#include <ATen/core/dispatch/Dispatcher.h>
#include <ATen/core/stack.h>

namespace testing_support {

// Calls the operator `name` ("quedra::...") on `stack`, whose last value it leaves holding
// the result, and returns that result.
inline at::Tensor callOperator(const char* name, torch::jit::Stack stack) {
  c10::Dispatcher::singleton().findSchemaOrThrow(name, "").callBoxed(&stack);
  return stack.back().toTensor();
}

}  // namespace testing_support
