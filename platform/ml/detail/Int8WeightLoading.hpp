// Loading dynamically quantized (int8) linear layers without holding their weights twice.
//
// The tensor library packs an int8 layer's weights for its processor kernels as the module
// loads, and keeps the stored weights beside the packed ones: a model's int8 weights are
// held twice until our kernels replace the layers (the Parakeet encoder's 600 MB made the
// load peak at 1.5 GB). Loaded in the library's mobile form instead, a layer keeps only the
// stored weights and packs nothing before its first call; our kernels take them from there.
// A layer that still runs on the library's kernels (one a preparation function calls, one
// our kernels do not take) is packed again in the processor form first, so it computes what
// it always did.
#pragma once

#include <memory>
#include <string>

namespace torch::jit {
struct Module;
}

namespace platform::detail {

// While one lives, int8 layers load in the form that packs nothing (when the library has it).
// Loads on other threads wait for its end. Thread-safe.
class UnpackedInt8Loading {
 public:
  UnpackedInt8Loading();
  ~UnpackedInt8Loading();
  UnpackedInt8Loading(const UnpackedInt8Loading&) = delete;
  UnpackedInt8Loading& operator=(const UnpackedInt8Loading&) = delete;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// Packs, in the processor form, the int8 layers that `function` of `module` runs on the
// library's kernels: through its submodules' attributes or as constants of its graph.
// Returns how many it packed. Thread-safe.
int packLibraryInt8Layers(torch::jit::Module& module, const std::string& function);

}  // namespace platform::detail
