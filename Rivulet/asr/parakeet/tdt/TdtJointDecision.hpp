// What one joint step decided. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rivulet {

struct TdtJointDecision {
  std::int64_t tokenId = 0;
  float probability = 0;  // the joint's "token_prob", unclamped
  std::int64_t durationBin = 0;
  // Both present with equal lengths, or both absent.
  std::optional<std::vector<std::int64_t>> topKIds{};
  std::optional<std::vector<float>> topKLogits{};
};

}  // namespace rivulet
