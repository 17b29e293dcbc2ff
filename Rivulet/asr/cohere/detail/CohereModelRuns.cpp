/*
 * Runs the encoder once over a fixed-size mel input, then drives the decoder one token per call.
 * The encoding carries the hidden states and the count of valid frames, from which the decoder
 * loop builds its cross-attention mask. The key and value caches live in this code, not in the
 * model: each call receives them as inputs and returns updated ones, which must replace the old
 * before the next step. The prompt goes through the same loop as the generated tokens, and only
 * its last step starts producing output.
 */
#include "Rivulet/asr/cohere/detail/CohereModelRuns.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "Rivulet/asr/LogitsArgmax.hpp"
#include "Rivulet/asr/cohere/CohereAsrError.hpp"
#include "Rivulet/asr/cohere/CohereDecoderInputs.hpp"
#include "Rivulet/asr/cohere/CohereTokenProcessing.hpp"
#include "Rivulet/ml/MLExtensions.hpp"
#include "platform/ml/FeatureProvider.hpp"

namespace rivulet::detail {
namespace {

constexpr std::int64_t kMelFrames = 3500;
constexpr std::int64_t kEncoderFrames = 438;
constexpr int kLayers = CohereAsrConfig::numDecoderLayers;

std::string shapeText(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

// Layer 0 gives "k_cache_0" and "v_cache_0"; the decoder's updated arrays use the same names with
// "_out" appended.
std::string cacheName(char kind, int layer) {
  return std::string(1, kind) + "_cache_" + std::to_string(layer);
}

}  // namespace

CohereEncoding runCohereEncoder(platform::Model& encoder, const std::vector<std::vector<float>>& paddedMel,
                                std::int64_t featureLength) {
  const std::int64_t bins = CohereAsrConfig::numMelBins;
  platform::MultiArray features({1, bins, kMelFrames}, platform::MultiArrayDataType::float32);
  float* data = features.data<float>();
  // Surplus rows and frames are dropped, and short input is copied only as far as it goes. Each
  // row starts at a multiple of kMelFrames, so row 2 begins at element 7000.
  for (std::int64_t row = 0; row < bins && row < static_cast<std::int64_t>(paddedMel.size()); ++row) {
    const auto& values = paddedMel[static_cast<std::size_t>(row)];
    std::copy_n(values.begin(), std::min<std::int64_t>(kMelFrames, static_cast<std::int64_t>(values.size())),
                data + row * kMelFrames);
  }
  const platform::DictionaryFeatureProvider input(
      {{"input_features", features},
       {"feature_length", int32Array(static_cast<std::int32_t>(featureLength))}});
  const auto output = encoder.prediction(input);
  const auto hidden = output.featureValue("hidden_states");
  if (!hidden) throw CohereAsrError::encodingFailed("Encoder output missing 'hidden_states'");
  // The rank is tested first because reading dimension 1 needs at least two dimensions. The
  // decoder loop later sizes its cross-attention mask from that same dimension.
  if (hidden->rank() < 2 || hidden->shape()[1] < 1)
    throw CohereAsrError::encodingFailed("Encoder output 'hidden_states' has no frames: shape " +
                                         shapeText(hidden->shape()));
  return {*hidden, CohereDecoderInputs::encoderValidFrames(featureLength, hidden->shape()[1], kMelFrames,
                                                           kEncoderFrames)};
}

std::vector<std::int64_t> decodeCohereCacheExternal(platform::Model& decoder, const CohereEncoding& encoding,
                                                    const CohereDecodeOptions& options) {
  using CohereAsrConfig::maxSeqLen;
  // One element type, taken from the decoder, is used for the caches and for both attention masks.
  const auto type = CohereDecoderInputs::cacheType(decoder);
  const std::vector<std::int64_t> cacheShape{1, CohereAsrConfig::numDecoderHeads, maxSeqLen,
                                             CohereAsrConfig::headDim};
  std::array<platform::MultiArray, kLayers> keys;
  std::array<platform::MultiArray, kLayers> values;
  for (int layer = 0; layer < kLayers; ++layer) {
    keys[layer] = platform::MultiArray(cacheShape, type);
    values[layer] = platform::MultiArray(cacheShape, type);
  }
  // Built once, since the encoding stays the same for the whole loop.
  const platform::MultiArray crossMask =
      CohereDecoderInputs::buildCrossAttentionMask(encoding.hidden.shape()[1], encoding.validFrames, type);
  const auto prompt = options.language.promptSequence();
  // The step that feeds the last prompt id; its prediction is the first generated token.
  const std::int64_t promptLast = static_cast<std::int64_t>(prompt.size()) - 1;
  // The limit counts decoder calls, prompt steps included: 10 prompt ids with maxNewTokens 20
  // allow 30 calls. The cap at maxSeqLen keeps the step within the length of the caches.
  const std::int64_t stepLimit =
      std::min<std::int64_t>(static_cast<std::int64_t>(prompt.size()) + options.maxNewTokens, maxSeqLen);

  std::vector<std::int64_t> generated;
  // Collects the ids fed to the decoder, so prompt ids also count for the repetition penalty and
  // the n-gram ban.
  std::vector<std::int64_t> history;
  std::int64_t current = prompt[0];
  for (std::int64_t step = 0; step < stepLimit; ++step) {
    // One id is fed per call, so the step number is also its position.
    platform::FeatureDictionary inputs{{"input_id", int32Array(static_cast<std::int32_t>(current), {1, 1})},
                                       {"position_id", int32Array(static_cast<std::int32_t>(step), {1, 1})},
                                       {"encoder_hidden_states", encoding.hidden},
                                       {"cross_attention_mask", crossMask},
                                       {"attention_mask", CohereDecoderInputs::buildSelfAttentionMask(
                                                              step, options.useStaticSelfMask, type)}};
    for (int layer = 0; layer < kLayers; ++layer) {
      inputs.emplace(cacheName('k', layer), keys[layer]);
      inputs.emplace(cacheName('v', layer), values[layer]);
    }
    const auto output = decoder.prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
    const auto logits = output.featureValue("logits");
    if (!logits) throw CohereAsrError::decodingFailed("Decoder output missing 'logits'");
    // The scores are a separate float vector, which the next two calls change in place.
    std::vector<float> scores = CohereDecoderInputs::copyLogitsFloat32(*logits);
    if (scores.empty()) throw CohereAsrError::decodingFailed("Decoder output 'logits' is empty");
    CohereTokenProcessing::applyRepetitionPenalty(scores, history, options.repetitionPenalty);
    CohereTokenProcessing::applyNoRepeatNgram(scores, history, options.noRepeatNgram);
    const std::int64_t next = LogitsArgmax::argmax(scores);
    history.push_back(current);
    // Predictions made while the prompt is being fed are discarded, an end token among them. With
    // 10 prompt ids, steps 0 to 8 only fill the caches and step 9 gives the first token. Returning
    // on the end token also skips the cache checks, as no further step needs the caches.
    if (step >= promptLast) {
      if (next == CohereAsrConfig::SpecialTokens::eosToken) return generated;
      generated.push_back(next);
    }
    for (int layer = 0; layer < kLayers; ++layer) {
      const auto key = output.featureValue(cacheName('k', layer) + "_out");
      const auto value = output.featureValue(cacheName('v', layer) + "_out");
      if (!key || !value)
        throw CohereAsrError::decodingFailed("Missing updated cache for layer " + std::to_string(layer));
      // These arrays are the next call's inputs, so a wrong shape is reported here with its layer
      // instead of being fed back.
      if (key->shape() != cacheShape || value->shape() != cacheShape)
        throw CohereAsrError::decodingFailed(
            "Updated cache for layer " + std::to_string(layer) + " has shape " +
            shapeText(key->shape() != cacheShape ? key->shape() : value->shape()));
      keys[layer] = *key;
      values[layer] = *value;
    }
    // The prompt overrides the prediction until its last id has been fed; from then on each
    // prediction is the next input.
    current = step < promptLast ? prompt[static_cast<std::size_t>(step + 1)] : next;
  }
  // Reached when the step limit runs out before an end token; the tokens so far are still
  // returned.
  return generated;
}

}  // namespace rivulet::detail
