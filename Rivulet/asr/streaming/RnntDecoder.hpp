// The greedy RNN-transducer decoder of the end-of-utterance recognizer. Its joint network
// decides the token itself ("token_id"); besides word pieces it may emit the end-of-
// utterance token (1024); 1026 is the blank. At most two symbols are taken per frame.
//
// One decoding step is either the reference pair ("decoder" then "joint_decision") or the
// fused model ("decoder_joint_decision_fused") when one is given.
//
// Thread-compatible: its owner calls it from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Rivulet/asr/streaming/DecodeResult.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class RnntDecoder {
 public:
  static constexpr std::int32_t kBlankId = 1026;
  static constexpr std::int32_t kEouId = 1024;
  static constexpr int kMaxSymbolsPerStep = 2;
  static constexpr std::int64_t kHiddenSize = 640;
  static constexpr std::int64_t kLayers = 1;

  RnntDecoder(std::shared_ptr<platform::Model> decoderModel, std::shared_ptr<platform::Model> jointModel,
              std::shared_ptr<platform::Model> fusedModel = nullptr);

  // Zero LSTM state, last token blank.
  void resetState();

  // Decodes frames `skipFrames` to min(T, validOutLen) - 1 of `encoderOutput` [1, H, T],
  // continuing the hypothesis of earlier calls. The end-of-utterance token ends its frame
  // like a blank and is reported; later frames are still decoded, so speech that resumes
  // within the window is not lost. `timeOffset` is not used: frames count from the
  // output's first.
  //
  // Throws RnntDecoderError for a missing output and the model's errors; the decoder state
  // is then as it was before the call.
  DecodeResult decodeWithEOU(const platform::MultiArray& encoderOutput, std::int64_t timeOffset = 0,
                             std::int64_t skipFrames = 0,
                             std::optional<std::int64_t> validOutLen = std::nullopt);

  const platform::MultiArray& hState() const { return hState_; }
  const platform::MultiArray& cState() const { return cState_; }
  std::int32_t lastToken() const { return lastToken_; }
  bool usesFusedModel() const { return fusedModel_ != nullptr; }

 private:
  struct StepResult {
    std::int32_t token;
    platform::MultiArray h;
    platform::MultiArray c;
  };
  StepResult step(const platform::MultiArray& frame, std::int32_t token, const platform::MultiArray& h,
                  const platform::MultiArray& c);
  StepResult referenceStep(const platform::MultiArray& frame, std::int32_t token,
                           const platform::MultiArray& h, const platform::MultiArray& c);
  StepResult fusedStep(const platform::MultiArray& frame, std::int32_t token, const platform::MultiArray& h,
                       const platform::MultiArray& c);

  std::shared_ptr<platform::Model> decoderModel_;
  std::shared_ptr<platform::Model> jointModel_;
  std::shared_ptr<platform::Model> fusedModel_;
  platform::MultiArray hState_;
  platform::MultiArray cState_;
  std::int32_t lastToken_ = kBlankId;
};

}  // namespace rivulet
