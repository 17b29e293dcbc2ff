// Float arrays of normally distributed values, for the stand-in weights and inputs of the
// synthetic model sets the benchmarks build.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace quedra::bench {

// A float32 array of `shape` drawn from N(0, scale²) with `random`.
inline platform::MultiArray randomArray(std::vector<std::int64_t> shape, float scale, std::mt19937& random) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::float32);
  std::normal_distribution<float> normal(0.0F, scale);
  float* data = array.data<float>();
  for (std::int64_t i = 0; i < array.count(); ++i) data[i] = normal(random);
  return array;
}

}  // namespace quedra::bench
