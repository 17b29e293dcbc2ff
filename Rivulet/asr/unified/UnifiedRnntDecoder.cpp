/*
 * Turns encoder frames into tokens by greedy search over two models. decode pairs one encoder
 * column with the latest prediction output, asks the joint for a token, and feeds each non-blank
 * token back through runDecoder. Between calls the object keeps a token with the LSTM state from
 * before that token was fed, so the next decode can rebuild the prediction output from the pair.
 */
#include "Rivulet/asr/unified/UnifiedRnntDecoder.hpp"

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/ml/MLExtensions.hpp"

namespace rivulet {
namespace {

// Column `t` of a [1, D, T] array as a dense float32 [1, D, 1] array, read through the
// source's strides.
platform::MultiArray encoderStep(const platform::MultiArray& encoded, std::int64_t t) {
  const std::int64_t depth = encoded.shape()[1];
  platform::MultiArray step({1, depth, 1}, platform::MultiArrayDataType::float32);
  float* out = step.data<float>();
  for (std::int64_t i = 0; i < depth; ++i) out[i] = static_cast<float>(encoded.value({0, i, t}));
  return step;
}

platform::MultiArray decoderOutput(const platform::DictionaryFeatureProvider& output, const char* name) {
  auto value = output.featureValue(name);
  if (!value) throw ASRError::processingFailed("Unified decoder failed");
  return std::move(*value);
}

}  // namespace

// The state members are initialised through zeroState, which reads config_, so config_ must stay
// declared before them.
UnifiedRnntDecoder::UnifiedRnntDecoder(std::shared_ptr<platform::Model> decoderModel,
                                       std::shared_ptr<platform::Model> jointDecisionModel,
                                       UnifiedConfig config)
    : decoderModel_(std::move(decoderModel)),
      jointDecisionModel_(std::move(jointDecisionModel)),
      config_(config),
      hState_(zeroState()),
      cState_(zeroState()),
      lastToken_(static_cast<std::int32_t>(config.blankIdx)) {}

// Both arrays are built before any member changes, so an allocation that throws leaves the old
// hypothesis whole.
void UnifiedRnntDecoder::reset() {
  platform::MultiArray h = zeroState();
  platform::MultiArray c = zeroState();
  hState_ = std::move(h);
  cState_ = std::move(c);
  lastToken_ = static_cast<std::int32_t>(config_.blankIdx);
}

platform::MultiArray UnifiedRnntDecoder::zeroState() const {
  platform::MultiArray state({config_.decoderLayers, 1, config_.decoderHidden},
                             platform::MultiArrayDataType::float32);
  state.fill(0);
  return state;
}

UnifiedRnntDecoder::DecoderStep UnifiedRnntDecoder::runDecoder(std::int32_t token,
                                                               const platform::MultiArray& h,
                                                               const platform::MultiArray& c) {
  const platform::DictionaryFeatureProvider output =
      decoderModel_->prediction(platform::DictionaryFeatureProvider({
          {"targets", int32Array(token, {1, 1})},
          {"target_length", int32Array(1)},
          {"h_in", h},
          {"c_in", c},
      }));
  return {decoderOutput(output, "decoder"), decoderOutput(output, "h_out"), decoderOutput(output, "c_out")};
}

std::vector<UnifiedRnntDecoder::Emission> UnifiedRnntDecoder::decode(const platform::MultiArray& encoded,
                                                                     std::int64_t frameBegin,
                                                                     std::int64_t frameEnd,
                                                                     std::int64_t globalFrameOffset) {
  // The prediction network runs once even for an empty frame range, because its output for the
  // last token is not stored between calls.
  const auto blank = static_cast<std::int32_t>(config_.blankIdx);
  // Everything runs on copies so that a failure leaves the hypothesis as it was.
  DecoderStep step = runDecoder(lastToken_, hState_, cState_);
  platform::MultiArray h = hState_;
  platform::MultiArray c = cState_;
  std::int32_t token = lastToken_;
  std::vector<Emission> emissions;
  for (std::int64_t t = frameBegin; t < frameEnd; ++t) {
    const platform::MultiArray enc = encoderStep(encoded, t);
    // The cap stops a joint that never answers blank from holding the loop on one frame. With a
    // cap of 2, tokens 5 and 7 on one frame are both kept and decoding moves on to the next frame.
    for (std::int64_t symbol = 0; symbol < config_.maxSymbolsPerFrame; ++symbol) {
      const platform::DictionaryFeatureProvider joint = jointDecisionModel_->prediction(
          platform::DictionaryFeatureProvider({{"encoder_step", enc}, {"decoder_step", step.decoder}}));
      const auto tokenId = joint.featureValue("token_id");
      if (!tokenId) throw ASRError::processingFailed("Unified joint decision missing token_id");
      const auto k = static_cast<std::int32_t>(tokenId->value(0));
      // A blank leaves step, h and c alone, so the next frame is joined with the same prediction
      // output.
      if (k == blank) break;
      const auto prob = joint.featureValue("token_prob");
      emissions.push_back({k, t + globalFrameOffset, prob ? static_cast<float>(prob->value(0)) : 0.0f});
      // Takes the state that followed the previous token, which is the input state for k. From the
      // start: blank on zeros gives state s1; emitting k stores (k, s1), and step becomes the
      // result of feeding k to s1.
      h = std::move(step.hOut);
      c = std::move(step.cOut);
      token = k;
      step = runDecoder(k, h, c);
    }
  }
  // Reached only when no model call threw; the three members must change together, since they are
  // one input to runDecoder.
  lastToken_ = token;
  hState_ = std::move(h);
  cState_ = std::move(c);
  return emissions;
}

}  // namespace rivulet
