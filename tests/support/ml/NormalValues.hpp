// Standard normal values for the kernel tests' inputs and weights, drawn from the test's own
// generator so that a seed gives the same numbers on every machine this library runs on.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace testing_support {

inline std::vector<float> normalValues(std::int64_t count, std::mt19937& random) {
  std::normal_distribution<float> normal(0.0F, 1.0F);
  std::vector<float> values(static_cast<std::size_t>(count));
  for (float& value : values) value = normal(random);
  return values;
}

}  // namespace testing_support
