// One NeuTTS synthesis on a loaded model set: the speaker's reference file, the prompt,
// one prefill over the 768-position window, the decode model's key-value state (or our decode
// step's cache, where the model set has our backbone) seeded from the prefill's caches
// (converted to half precision), speech tokens sampled one at a time
// with seeded top-k sampling until the end token or the context bound, and the codec turning
// their codes into 24 kHz mono samples.
//
// A value made per synthesis; `synthesize` keeps its state (decode state, generator,
// tensors) to itself, so several may run at once on one model set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "Rivulet/tts/neutts/NeuTtsModels.hpp"
#include "Rivulet/tts/neutts/NeuTtsPrompt.hpp"
#include "Rivulet/tts/neutts/SplitMix64.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class NeuTtsSynthesizer {
 public:
  struct Result {
    std::vector<float> samples;
    std::int64_t codeCount = 0;  // before the codec's 2000-code cap
    double prefillSeconds = 0;
    double decodeSeconds = 0;
    std::int64_t generatedTokens = 0;  // the end token included when sampled
    double codecSeconds = 0;
  };

  using CacheLayout = NeuTtsCacheLayout;
  // Text (English) into the phonemes a chat-form model reads; may throw.
  using Phonemizer = std::function<std::string(std::string_view text)>;

  // The cache layout is the models' own unless given; the phonemizer serves only models that
  // read phonemes.
  explicit NeuTtsSynthesizer(NeuTtsModels models, std::optional<CacheLayout> layout = std::nullopt,
                             Phonemizer phonemizer = {});

  // Throws NeuTtsError: invalidTopK (top-k below 1) and unknownSpeaker (exact names) before
  // anything is read; phonemizationFailed for a model that reads phonemes when there is no
  // phonemizer or it fails; invalidSpeakerReference; the prompt's errors; missingSpecialToken for
  // the end token; missingOutput for a model output that is absent, of another element type
  // or of the wrong size; noSpeechGenerated. platform::PosixError for an unreadable speaker
  // file; the models' errors pass through. No partial audio is returned on failure.
  Result synthesize(std::string_view text, std::string_view speaker, std::string_view emotion,
                    float temperature, std::int64_t topK, std::uint64_t seed) const;

  // The tokens sampled from `logits` (the prefill's) onward for a prompt of `promptLength`:
  // until `endId` is sampled (barred for the first 50 tokens) or position 2047 is reached.
  // `step(token, position)` runs the decode model and returns the next logits.
  static std::vector<std::int64_t> generate(
      std::vector<float> logits, std::int64_t promptLength, std::int64_t endId, std::int64_t topK,
      float temperature, std::uint64_t seed,
      const std::function<std::vector<float>(std::int64_t token, std::int64_t position)>& step);

  // Top-k sampling: the k highest logits (the lower index among equal ones, NaN never),
  // weighted by exp((logit - max) / temperature) with the temperature at least 1e-6, drawn
  // with one uniform number walking the slots in fill order. Without any positive weight
  // the first slot's index comes back and no number is drawn. `k` is clamped to the logits'
  // count; it must be at least 1.
  static std::int64_t sampleTopK(std::span<const float> logits, std::int64_t k, float temperature,
                                 std::optional<std::int64_t> excluding, SplitMix64& rng);

  // Copies block i of `kvK` and `kvV` into the state's "kv_k_<i>" and "kv_v_<i>" as IEEE
  // half precision (round to nearest even). Throws NeuTtsError(missingOutput) when the caches
  // are not contiguous 32-bit floats of layerCount x layerCacheValues values or a state
  // tensor is not a half-precision block of layerCacheValues.
  static void seedState(platform::ModelState& state, const platform::MultiArray& kvK,
                        const platform::MultiArray& kvV, CacheLayout layout = {});

  // Every element as a float: half precision converted, single precision copied. Throws
  // NeuTtsError(missingOutput("unexpected dataType " + code)) for another element type.
  static std::vector<float> floatBuffer(const platform::MultiArray& array);

 private:
  std::vector<float> decodeCodes(const std::vector<std::int64_t>& codes) const;

  std::vector<std::int64_t> promptIds(std::string_view text, const NeuTtsPrompt::SpeakerReference& reference,
                                      std::string_view emotion) const;

  NeuTtsModels models_;
  CacheLayout layout_;
  Phonemizer phonemizer_;
};

}  // namespace rivulet
