// Greedy token-and-duration decoding of one window of encoder output into tokens with frame
// timestamps, durations and confidences.
//
// At each visited frame the joint model scores the frame against the prediction network's
// output for the last token; a blank moves on, a real token is emitted, fed back into the
// network and moves on by its duration. The caller's TdtDecoderState carries the network's
// state, the last token and the overshoot past the window's end into the next window, so a
// long recording decoded window by window reads as one stream. A language hint's rules
// (TdtLanguageRules) adjust the token each step picks.
//
// A decoder is cheap; make one per call. Thread-compatible: a decoder, its state and its
// models' buffers belong to one call at a time (the models themselves may be shared).
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/TdtWindowOptions.hpp"
#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtHypothesis.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtJointSteps.hpp"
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
  // With `jointSteps` the joint runs as its two steps (for an encoder output of layout
  // [1, H, T]): the frames projected once, each network output once, and the decision on
  // every visited frame; `jointModel` is then not called. A projection of the wrong shape is
  // ASRError::processingFailed.
  TdtHypothesis decodeWithTimings(const platform::MultiArray& encoderOutput,
                                  std::int64_t encoderSequenceLength, std::int64_t actualAudioFrames,
                                  platform::Model& decoderModel, platform::Model& jointModel,
                                  TdtDecoderState& decoderState, const TdtWindowOptions& window,
                                  std::optional<Language> language = std::nullopt,
                                  const Vocabulary* vocabulary = nullptr, std::stop_token stop = {},
                                  const TdtJointSteps& jointSteps = {});

  const ASRConfig& config() const { return config_; }

 private:
  AppLogger logger_;
  ASRConfig config_;
  TdtModelInference modelInference_;
};

}  // namespace rivulet
