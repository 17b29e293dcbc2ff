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
#include <stop_token>

#include "Rivulet/ASRConfig.hpp"
#include "Rivulet/TdtDecoderState.hpp"
#include "Rivulet/TdtHypothesis.hpp"
#include "Rivulet/TdtModelInference.hpp"
#include "Rivulet/Vocabulary.hpp"
#include "platform/core/Log.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

// Where a window sits in its stream and what the decoding may emit from it.
struct TdtWindowOptions {
  // Added to the carried time jump to give the start frame (ignored by the override).
  std::int64_t contextFrameAdjustment = 0;
  // The last window of its stream: run the end flush and carry no time jump.
  bool isLastChunk = false;
  // The stream's frame index of the window's frame 0.
  std::int64_t globalFrameOffset = 0;
  // Tokens found at a global frame below this are decoded (the state advances) but not
  // put into the hypothesis.
  std::optional<std::int64_t> emitTokensAfterGlobalFrame{};
  // The start frame, replacing the carried-jump rule.
  std::optional<std::int64_t> initialTimeIndexOverride{};
};

class TdtDecoderV3 {
 public:
  explicit TdtDecoderV3(ASRConfig config);

  // Decodes frames [start, min(actualAudioFrames, encoderSequenceLength)) of
  // `encoderOutput` and updates `decoderState` in place. Returns an empty hypothesis
  // without touching the state when encoderSequenceLength is below 2 or the start lies at
  // or past the last real frame. Throws the frame view's and model steps' ASRError,
  // the models' errors unchanged, and detail::Cancelled when `stop` is requested; after a
  // failure the state's LSTM arrays may have advanced but lastToken and timeJump have not.
  TdtHypothesis decodeWithTimings(const platform::MultiArray& encoderOutput, std::int64_t encoderSequenceLength,
                                  std::int64_t actualAudioFrames, platform::Model& decoderModel,
                                  platform::Model& jointModel, TdtDecoderState& decoderState,
                                  const TdtWindowOptions& window, const Vocabulary* vocabulary = nullptr,
                                  std::stop_token stop = {});

  const ASRConfig& config() const { return config_; }

 private:
  platform::Logger logger_;
  ASRConfig config_;
  TdtModelInference modelInference_;
};

}  // namespace rivulet
