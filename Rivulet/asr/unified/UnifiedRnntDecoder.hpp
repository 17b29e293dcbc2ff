// The greedy transducer decoder of the Parakeet Unified models: a one-step LSTM prediction
// network ("decoder") and a joint network that picks the token itself ("token_id", with
// its probability in "token_prob" when the model gives one). The hypothesis (last token
// and LSTM state) carries over from one decode() to the next, so consecutive windows of
// one stream continue one transcript; reset() starts a new one.
//
// Not safe for concurrent use: its recognizer calls it from one operation at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Rivulet/asr/streaming/UnifiedConfig.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class UnifiedRnntDecoder {
 public:
  struct Emission {
    std::int64_t token = 0;
    std::int64_t frame = 0;  // global encoder frame
    float prob = 0;

    friend bool operator==(const Emission&, const Emission&) = default;
  };

  // Zero state, last token blank (the blank doubles as the start symbol).
  UnifiedRnntDecoder(std::shared_ptr<platform::Model> decoderModel,
                     std::shared_ptr<platform::Model> jointDecisionModel, UnifiedConfig config);

  void reset();

  // Decodes local frames [frameBegin, frameEnd) of `encoded` [1, D, T], at most
  // maxSymbolsPerFrame tokens per frame, reporting frames plus `globalFrameOffset`.
  // Throws ASRError(processingFailed) for a missing output and the models' errors; the
  // hypothesis is then exactly as before the call.
  std::vector<Emission> decode(const platform::MultiArray& encoded, std::int64_t frameBegin,
                               std::int64_t frameEnd, std::int64_t globalFrameOffset);

  std::int32_t lastToken() const { return lastToken_; }
  const platform::MultiArray& hState() const { return hState_; }
  const platform::MultiArray& cState() const { return cState_; }

 private:
  struct DecoderStep {
    platform::MultiArray decoder;
    platform::MultiArray hOut;
    platform::MultiArray cOut;
  };
  DecoderStep runDecoder(std::int32_t token, const platform::MultiArray& h, const platform::MultiArray& c);
  platform::MultiArray zeroState() const;

  std::shared_ptr<platform::Model> decoderModel_;
  std::shared_ptr<platform::Model> jointDecisionModel_;
  UnifiedConfig config_;
  platform::MultiArray hState_;
  platform::MultiArray cState_;
  std::int32_t lastToken_;
};

}  // namespace rivulet
