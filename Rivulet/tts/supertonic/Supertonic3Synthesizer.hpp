// One Supertonic-3 chunk to samples: the duration predictor sets the chunk's length, the
// text encoder embeds it, the vector estimator turns a noise latent into speech over
// `totalSteps` passes (padded to a bucket where the option has buckets) and the vocoder
// decodes it. Holds no state of its own beyond the shared store; thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Rivulet/tts/supertonic/Supertonic3LatentSampler.hpp"
#include "Rivulet/tts/supertonic/Supertonic3UnicodeProcessor.hpp"
#include "Rivulet/tts/supertonic/Supertonic3VoiceStyle.hpp"

namespace rivulet {

class Supertonic3ModelStore;

class Supertonic3Synthesizer {
 public:
  struct Result {
    std::vector<float> samples;  // at the configuration's sample rate
    float duration = 0;          // seconds, samples.size() / sample rate
  };

  // `rng` draws the noise; the system's generator unless a caller fixes it.
  Supertonic3Synthesizer(std::shared_ptr<Supertonic3ModelStore> store, Supertonic3UnicodeProcessor processor,
                         Supertonic3LatentSampler::UniformSource rng = {});

  const Supertonic3UnicodeProcessor& processor() const { return processor_; }

  // Throws Supertonic3Error: unsupportedLanguage, emptyText, textTooLong (encoding),
  // notInitialized (a model not loaded), inferenceFailed (a stage, or totalSteps below
  // zero), invalidTensorShape (a style or output of the wrong size).
  Result infer(const std::string& text, const std::string& language, const Supertonic3VoiceStyle& style,
               int totalSteps, float speed) const;

  // Every duration d becomes max(d / s, 0.05) with s = speed above 0.05, else 0.05.
  static std::vector<float> scaleDurations(std::vector<float> durations, float speed);

 private:
  std::shared_ptr<Supertonic3ModelStore> store_;
  Supertonic3UnicodeProcessor processor_;
  Supertonic3LatentSampler::UniformSource rng_;
};

}  // namespace rivulet
