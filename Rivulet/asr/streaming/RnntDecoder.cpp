/*
 * Decodes encoder frames greedily, one model step per candidate symbol, and carries the LSTM state
 * and last token from call to call. The frame loop asks `step` for a token, which runs either the
 * decoder and joint pair or the fused model; both return the same triple of token, h and c. The
 * loop keeps that new state only when the token is an ordinary symbol. Members are written after
 * the last frame, so consecutive calls continue one hypothesis until `resetState` starts another.
 */
#include "Rivulet/asr/streaming/RnntDecoder.hpp"

#include <algorithm>

#include "Rivulet/asr/streaming/EncoderCacheManager.hpp"
#include "Rivulet/asr/streaming/RnntDecoderError.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"

namespace rivulet {
namespace {

platform::MultiArray zeroState() {
  return EncoderCacheManager::createZeroArray({RnntDecoder::kLayers, 1, RnntDecoder::kHiddenSize},
                                              platform::MultiArrayDataType::float32);
}

// Turns an absent output into an exception carrying its name, so the step functions can use each
// result without checking it.
platform::MultiArray required(const platform::FeatureProvider& output, const std::string& name) {
  auto value = output.featureValue(name);
  if (!value) throw RnntDecoderError::missingOutput(name);
  return *value;
}

// The prediction network's last time position when it returns more than one.
platform::MultiArray lastDecoderStep(const platform::MultiArray& decoderOutput) {
  // A [1, 640, 2] output yields its column 1; with a single time position, or another rank, the
  // array is passed on as it is.
  if (decoderOutput.rank() == 3 && decoderOutput.shape()[2] >= 2)
    return detail::frameColumn(decoderOutput, decoderOutput.shape()[2] - 1);
  return decoderOutput;
}

}  // namespace

RnntDecoder::RnntDecoder(std::shared_ptr<platform::Model> decoderModel,
                         std::shared_ptr<platform::Model> jointModel,
                         std::shared_ptr<platform::Model> fusedModel)
    : decoderModel_(std::move(decoderModel)),
      jointModel_(std::move(jointModel)),
      fusedModel_(std::move(fusedModel)),
      hState_(zeroState()),
      cState_(zeroState()) {}

void RnntDecoder::resetState() {
  hState_ = zeroState();
  cState_ = zeroState();
  lastToken_ = kBlankId;
}

DecodeResult RnntDecoder::decodeWithEOU(const platform::MultiArray& encoderOutput,
                                        std::int64_t /*timeOffset*/, std::int64_t skipFrames,
                                        std::optional<std::int64_t> validOutLen) {
  // An output of rank below 3 has no time axis and counts as zero frames, so the call returns an
  // empty result and keeps the state.
  const std::int64_t frames = encoderOutput.rank() >= 3 ? encoderOutput.shape()[2] : 0;
  // With 10 frames, `validOutLen` 8 and `skipFrames` 2, frames 2 to 7 are decoded. A `validOutLen`
  // above the frame count is cut to it, which keeps `frameColumn` within the array.
  const std::int64_t limit = validOutLen ? std::min(frames, *validOutLen) : frames;
  DecodeResult result;
  // Work on copies of the state so that a failed step leaves the decoder as it was.
  platform::MultiArray h = hState_;
  platform::MultiArray c = cState_;
  std::int32_t token = lastToken_;
  for (std::int64_t t = std::max<std::int64_t>(skipFrames, 0); t < limit; ++t) {
    const platform::MultiArray frame = detail::frameColumn(encoderOutput, t);
    for (int symbol = 0; symbol < kMaxSymbolsPerStep; ++symbol) {
      StepResult outcome = step(frame, token, h, c);
      if (outcome.token == kEouId) {
        result.eouDetected = true;
        // This leaves only the symbol loop. The flag stays set for the whole call, while the token
        // itself is neither stored nor fed back.
        break;
      }
      // The new state is dropped here: it has already absorbed `token`, and the next frame feeds
      // that same token again, so keeping it would count the token twice.
      if (outcome.token == kBlankId) break;
      result.tokenIds.push_back(outcome.token);
      // The frame index counts from the output's first frame, skipped ones included, and appears
      // twice when a frame yields two symbols.
      result.tokenFrames.push_back(t);
      token = outcome.token;
      h = std::move(outcome.h);
      c = std::move(outcome.c);
    }
  }
  hState_ = std::move(h);
  cState_ = std::move(c);
  lastToken_ = token;
  return result;
}

RnntDecoder::StepResult RnntDecoder::step(const platform::MultiArray& frame, std::int32_t token,
                                          const platform::MultiArray& h, const platform::MultiArray& c) {
  return fusedModel_ ? fusedStep(frame, token, h, c) : referenceStep(frame, token, h, c);
}

RnntDecoder::StepResult RnntDecoder::referenceStep(const platform::MultiArray& frame, std::int32_t token,
                                                   const platform::MultiArray& h,
                                                   const platform::MultiArray& c) {
  // The prediction network sees one token per step, hence the 1 x 1 target and length 1; history
  // reaches it only through h and c.
  const platform::DictionaryFeatureProvider decoderOut =
      decoderModel_->prediction(platform::DictionaryFeatureProvider({
          {"targets", detail::int32Filled({1, 1}, token)},
          {"target_length", detail::int32Filled({1}, 1)},
          {"h_in", h},
          {"c_in", c},
      }));
  const platform::MultiArray decoderStep = lastDecoderStep(required(decoderOut, "decoder"));
  const platform::DictionaryFeatureProvider jointOut = jointModel_->prediction(
      platform::DictionaryFeatureProvider({{"encoder_step", frame}, {"decoder_step", decoderStep}}));
  const auto tokenId = static_cast<std::int32_t>(required(jointOut, "token_id").value(0));
  return {tokenId, required(decoderOut, "h_out"), required(decoderOut, "c_out")};
}

RnntDecoder::StepResult RnntDecoder::fusedStep(const platform::MultiArray& frame, std::int32_t token,
                                               const platform::MultiArray& h, const platform::MultiArray& c) {
  const platform::DictionaryFeatureProvider out =
      fusedModel_->prediction(platform::DictionaryFeatureProvider({
          {"targets", detail::int32Filled({1, 1}, token)},
          {"h_in", h},
          {"c_in", c},
          {"encoder_step", frame},
      }));
  const auto tokenId = static_cast<std::int32_t>(required(out, "token_id").value(0));
  return {tokenId, required(out, "h_out"), required(out, "c_out")};
}

}  // namespace rivulet
