// What a token sampler returns: the token list so far with the new token last, the
// log-probabilities of the sampled tokens, and whether the list is finished. A plain value;
// thread-compatible.
#pragma once

#include <cstdint>
#include <vector>

namespace susurra {

struct SamplingResult {
  std::vector<std::int64_t> tokens;
  std::vector<float> logProbs;
  bool completed = false;
};

}  // namespace susurra
