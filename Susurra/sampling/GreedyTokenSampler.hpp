// The token sampler of every decoding attempt: at temperature 0 the index of the largest
// logit, otherwise a random draw among the topK most probable tokens of the distribution
// scaled by 1 / temperature (scaled in half precision, as the logits are). Draws come from
// the operating system's random source and are not reproducible. Holds no state between
// steps; one decoding loop at a time may use an object.
#pragma once

#include <utility>

#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/sampling/TokenSampling.hpp"
#include "platform/ml/Float16.hpp"

namespace susurra {

class GreedyTokenSampler : public TokenSampling {
 public:
  GreedyTokenSampler(platform::Float16 temperature, std::int64_t eotToken, DecodingOptions decodingOptions);

  platform::Float16 temperature;
  std::int64_t eotToken;
  DecodingOptions decodingOptions;

  // Appends the chosen token and its natural-log probability; completed when it is the
  // end-of-text token. The lowest index wins among equal largest logits; a topK below 1
  // counts as 1 and one above the vocabulary as the vocabulary.
  SamplingResult update(const std::vector<std::int64_t>& tokens, const platform::MultiArray& logits,
                        const std::vector<float>& logProbs) override;
  // The lists, ended with the end-of-text token (log-probability 0) unless they already
  // end with it; always completed.
  SamplingResult finalize(const std::vector<std::int64_t>& tokens,
                          const std::vector<float>& logProbs) override;
  std::optional<platform::Float16> samplingTemperature() const override { return temperature; }

  // The chosen token and its log-probability for one position's logits.
  std::pair<std::int64_t, float> sample(const platform::MultiArray& logits) const;
};

}  // namespace susurra
