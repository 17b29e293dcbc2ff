// One Brindle phoneme piece into 24 kHz samples: the encoder gives per-id prior means, log
// deviations and log durations; the durations (scaled by 1/speed, rounded up) expand the
// prior over frames, a latent is drawn from it with seeded noise, and the smallest frame
// bucket's synthesizer turns it into audio (256 samples a frame). The result is cut to the
// predicted frames, faded over 5 ms at both ends and clamped to [-1, 1].
//
// Keeps nothing between calls: the same ids, settings and seed give the same samples.
// Calls may run at once on one store.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Rivulet/tts/brindle/BrindleVariant.hpp"

namespace rivulet {

class BrindleModelStore;

class BrindleSynthesizer {
 public:
  BrindleSynthesizer(std::shared_ptr<BrindleModelStore> store, BrindleVariant variant);

  // `tokens` are interspersed ids, 1 to 512 of them. Throws BrindleError:
  // inputProcessingFailed (id count out of range, zero total duration, a duration that is
  // not finite), durationOverflow, notInitialized, predictionFailed (a failed prediction or
  // an output missing, of an unusable type or too small) and the bucket's load errors.
  std::vector<float> synthesize(const std::vector<std::int32_t>& tokens, float noiseScale, float speed,
                                std::uint64_t noiseSeed) const;

 private:
  std::shared_ptr<BrindleModelStore> store_;
  BrindleVariant variant_;
};

}  // namespace rivulet
