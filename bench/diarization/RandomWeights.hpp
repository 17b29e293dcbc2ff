#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/RandomArray.hpp"
#include "platform/ml/MultiArray.hpp"

namespace quedra::bench {

// Named weight arrays for a model written at its real shapes: seeded normal values scaled so
// activations keep their size through the layers, zeros, or arrays set by hand.
class RandomWeights {
 public:
  explicit RandomWeights(std::uint32_t seed) : random_(seed) {}

  // Normal values with a variance of 1 / fanIn.
  void add(const std::string& name, std::vector<std::int64_t> shape, std::int64_t fanIn) {
    arrays_[name] = randomArray(std::move(shape), 1.0f / std::sqrt(static_cast<float>(fanIn)), random_);
  }
  void zeros(const std::string& name, std::vector<std::int64_t> shape) {
    platform::MultiArray array(shape, platform::MultiArrayDataType::float32);
    array.fill(0);
    arrays_[name] = std::move(array);
  }
  void set(const std::string& name, platform::MultiArray array) { arrays_[name] = std::move(array); }
  std::map<std::string, platform::MultiArray>& arrays() { return arrays_; }

 private:
  std::mt19937 random_;
  std::map<std::string, platform::MultiArray> arrays_;
};

}  // namespace quedra::bench
