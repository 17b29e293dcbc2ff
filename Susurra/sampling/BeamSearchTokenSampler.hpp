// A declared beam-search sampler whose sampling is not available: construction checks its
// settings and both sampling operations refuse with an error. Thread-compatible.
#pragma once

#include "Susurra/sampling/TokenSampling.hpp"

namespace susurra {

class BeamSearchTokenSampler : public TokenSampling {
 public:
  // Throws WhisperError(decodingFailed) "Invalid beam size <n> or patience <p>" when
  // beamSize × patience, truncated, is below 1.
  BeamSearchTokenSampler(std::int64_t beamSize, std::int64_t eotToken, float patience = 1);

  std::int64_t beamSize;
  std::int64_t eotToken;
  float patience;
  std::int64_t maxCandidates;
  std::vector<float> finishedSequences;

  void reset() { finishedSequences.clear(); }
  // Both throw WhisperError(decodingFailed) "Not implemented: ...".
  SamplingResult update(const std::vector<std::int64_t>& tokens, const platform::MultiArray& logits,
                        const std::vector<float>& logProbs) override;
  SamplingResult finalize(const std::vector<std::int64_t>& tokens,
                          const std::vector<float>& logProbs) override;
};

}  // namespace susurra
