// One piece of phoneme ids plus a reference mel into 24 kHz samples through the eight
// StyleTTS2 stages, run one after another: text encoder, BERT (padded to its token axis),
// reference encoder, diffusion sampler (given BERT's rows of the real ids only), duration
// predictor, then the aligned features through pitch/noise/harmonic source, decoder and
// upsampler. The last 50 samples are cut.
//
// Keeps no state between calls; calls may overlap (the store hands out shared models).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

class StyleTTS2ModelStore;

class StyleTTS2Synthesizer {
 public:
  explicit StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store);

  // `referenceMel` is channel-major [80, referenceMelFrames]; seed 0 selects the noise
  // source's fixed seed. Throws StyleTTS2Error: noBucketAvailable above 256 ids (before any
  // stage runs), notInitialized for a model the store does not hold, inferenceFailed naming
  // the stage when a prediction fails or an output is missing, invalidTensorShape for an
  // output whose size does not fit the next stage (or no ids at all), and the store's
  // bucket errors.
  std::vector<float> synthesize(const std::vector<std::int32_t>& tokenIds,
                                const std::vector<float>& referenceMel, int referenceMelFrames, float alpha,
                                float beta, std::uint64_t noiseSeed) const;

 private:
  AppLogger logger_{"StyleTTS2Synthesizer"};
  std::shared_ptr<StyleTTS2ModelStore> store_;
};

}  // namespace rivulet
