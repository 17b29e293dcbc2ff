// The interface of a token sampler: chooses the next token from one step's filtered logits
// and closes a window's token list. A sampler serves one decoding loop at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Susurra/sampling/SamplingResult.hpp"
#include "platform/ml/Float16.hpp"
#include "platform/ml/MultiArray.hpp"

namespace susurra {

class TokenSampling {
 public:
  virtual ~TokenSampling() = default;
  // `logits` holds one position's scores, [1, 1, vocabulary] in half precision. The lists
  // are not changed; the result carries extended copies.
  virtual SamplingResult update(const std::vector<std::int64_t>& tokens, const platform::MultiArray& logits,
                                const std::vector<float>& logProbs) = 0;
  virtual SamplingResult finalize(const std::vector<std::int64_t>& tokens,
                                  const std::vector<float>& logProbs) = 0;
  // The temperature the sampler draws at, which a decode reports as its own; none when the
  // sampler has no single temperature (the decode then reports the options' temperature).
  virtual std::optional<platform::Float16> samplingTemperature() const { return std::nullopt; }
};

}  // namespace susurra
