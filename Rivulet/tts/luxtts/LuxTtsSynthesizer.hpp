// Prompt audio and token ids to 48 kHz speech in the prompt's voice: the prompt's mel
// frames and its frames per token set the length, the text encoder embeds the tokens, four
// flow-matching decoder steps turn seeded noise into mel frames, and the vocoder bucket
// that holds the new frames speaks them. Holds no state beyond the shared store;
// thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace rivulet {

class LuxTtsModelStore;

struct LuxTtsSynthesisResult {
  std::vector<float> samples;  // 48 kHz mono
  int sampleRate = 48000;
  std::int64_t promptFrames = 0;
  std::int64_t generatedFrames = 0;
  std::int64_t featuresLength = 0;
  // samples.size() / sampleRate.
  double duration() const { return static_cast<double>(samples.size()) / sampleRate; }
};

class LuxTtsSynthesizer {
 public:
  explicit LuxTtsSynthesizer(std::shared_ptr<LuxTtsModelStore> store) : store_(std::move(store)) {}

  // Throws LuxTtsError: tokenizerFailed (no prompt or text ids, too few frames),
  // invalidPromptAudio (no samples, silent, too short, speed not above 0), inputTooLong
  // (tokens, frames or vocoder bucket exceeded, ids outside 32 bits), degenerateDuration,
  // inferenceFailed (a stage), notInitialized.
  LuxTtsSynthesisResult synthesize(const std::vector<std::int64_t>& promptTokenIds,
                                   const std::vector<std::int64_t>& textTokenIds,
                                   std::vector<float> promptAudio24k, float speed, std::uint64_t seed) const;

 private:
  std::shared_ptr<LuxTtsModelStore> store_;
};

}  // namespace rivulet
