// Greedy token-and-duration decoding of one window of encoder output into tokens with frame
// timestamps, durations and confidences.
//
// At each visited frame the joint model scores the frame against the prediction network's
// output for the last token; a blank moves on, a real token is emitted, fed back into the
// network and moves on by its duration. The caller's TdtDecoderState carries the network's
// state, the last token and the overshoot past the window's end into the next window, so a
// long recording decoded window by window reads as one stream.
//
// A decoder is cheap; make one per call. Thread-compatible: a decoder, its state and its
// models' buffers belong to one call at a time (the models themselves may be shared).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/TdtWindowOptions.hpp"
#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtHypothesis.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtModelInference.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Language.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class TdtDecoderV3 {
 public:
  explicit TdtDecoderV3(ASRConfig config);

  // Decodes frames [start, min(actualAudioFrames, encoderSequenceLength)) of
  // `encoderOutput` and updates `decoderState` in place. Returns an empty hypothesis
  // without touching the state when encoderSequenceLength is below 2 or the start lies at
  // or past the last real frame. Throws the frame view's and model steps' ASRError,
  // the models' errors unchanged, and CancellationError when `stop` is requested; after a
  // failure the state's LSTM arrays may have advanced but lastToken and timeJump have not.
  TdtHypothesis decodeWithTimings(const platform::MultiArray& encoderOutput,
                                  std::int64_t encoderSequenceLength, std::int64_t actualAudioFrames,
                                  platform::Model& decoderModel, platform::Model& jointModel,
                                  TdtDecoderState& decoderState, const TdtWindowOptions& window,
                                  std::optional<Language> language = std::nullopt,
                                  const Vocabulary* vocabulary = nullptr, std::stop_token stop = {});

  // Token ids of English words the version-3 vocabulary holds that a French hint replaces
  // by the best acceptable top-K candidate.
  static const std::set<std::int64_t>& englishBlocklistIds();

  // The script rule of a language hint: a token whose piece (marks removed) is not written
  // in the language's script becomes the best top-K candidate that is, with that
  // candidate's softmax probability (clamped) as confidence. Nothing changes for the blank,
  // without a hint, vocabulary or top-K, or when no candidate qualifies.
  static void tokenLanguageFilter(std::int64_t& label, float& score,
                                  const std::optional<std::vector<std::int64_t>>& topKIds,
                                  const std::optional<std::vector<float>>& topKLogits,
                                  std::optional<Language> language, const Vocabulary* vocabulary,
                                  std::int64_t blankId);

  // The French hint's rule: a blocklisted token becomes the highest-logit top-K candidate
  // that is not blank, not blocklisted, in the vocabulary and Latin (or empty), with its
  // softmax probability over all top-K logits (unclamped) as confidence.
  static void applyEnglishBlocklist(std::int64_t& label, float& score,
                                    const std::vector<std::int64_t>& topKIds,
                                    const std::vector<float>& topKLogits, const Vocabulary& vocabulary,
                                    std::int64_t blankId);

  const ASRConfig& config() const { return config_; }

 private:
  AppLogger logger_;
  ASRConfig config_;
  TdtModelInference modelInference_;
};

}  // namespace rivulet
