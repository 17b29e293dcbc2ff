// The float tensors of a compiled model (its parameters and buffers, by their dotted names,
// "layers.0.q.weight") and the number attributes of its top module, read from its archive
// without preparing it to run: for a runtime of our own that takes a converted model's
// weights.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct ModelTensors {
  struct Tensor {
    std::vector<std::int64_t> shape;
    std::vector<float> values;    // as float32, dense
    std::vector<double> doubles;  // the values of a float64 tensor as they are; empty for others
  };
  std::map<std::string, Tensor> tensors;
  std::map<std::string, double> numbers;

  // From the model folder `path`. Throws ModelError(modelNotFound) when it holds no archive
  // and ModelError(loadFailed) for an archive that does not load.
  static ModelTensors read(const std::filesystem::path& path);
};

}  // namespace platform
