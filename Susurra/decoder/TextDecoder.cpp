#include "Susurra/decoder/TextDecoder.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "Susurra/decoding/StageFeatureNames.hpp"
#include "Susurra/decoding/TextDecoderInput.hpp"
#include "Susurra/decoding/TextDecoderOutput.hpp"
#include "Susurra/filters/SuppressBlankFilter.hpp"
#include "Susurra/filters/SuppressTokensFilter.hpp"
#include "Susurra/filters/TimestampRulesFilter.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

constexpr const char* kLogits = "logits";
constexpr const char* kKeyCache = "key_cache";
constexpr const char* kEncoderOutput = "encoder_output_embeds";
constexpr const char* kAlignment = "alignment_heads_weights";
constexpr double kSecondsPerTimeToken = 0.02;

std::string formatted(const char* format, double a, double b, double c, double d, double e, int f) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b, c, d, e, f);
  return line;
}

}  // namespace

bool TextDecoder::supportsWordTimestamps() const {
  const auto current = model();
  if (!current) return false;
  const auto* feature = current->modelDescription().output(kAlignment);
  return feature && !feature->shape.empty();
}

std::optional<std::int64_t> TextDecoder::logitsSize() const { return shapeEntry(Side::output, kLogits, 2); }
std::optional<std::int64_t> TextDecoder::kvCacheEmbedDim() const {
  return shapeEntry(Side::input, kKeyCache, 1);
}
std::optional<std::int64_t> TextDecoder::kvCacheMaxSequenceLength() const {
  return shapeEntry(Side::input, kKeyCache, 3);
}
std::optional<std::int64_t> TextDecoder::windowSize() const {
  return shapeEntry(Side::input, kEncoderOutput, 3);
}
std::optional<std::int64_t> TextDecoder::embedSize() const {
  return shapeEntry(Side::input, kEncoderOutput, 1);
}

void TextDecoder::unloadModel() {
  WhisperMLModel::unloadModel();
  platform::MutexLock lock(languageFilterMutex_);
  languageLogitsFilter_.reset();
}

TextDecoderMLMultiArrayOutputType TextDecoder::predictLogits(const TextDecoderMLMultiArrayInputType& inputs,
                                                             std::stop_token stop) {
  auto output =
      predictLogits(inputs.inputIds, inputs.cacheLength, inputs.keyCache, inputs.valueCache,
                    inputs.kvCacheUpdateMask, inputs.encoderOutputEmbeds, inputs.decoderKeyPaddingMask, stop);
  return output.value_or(TextDecoderMLMultiArrayOutputType{});
}

std::optional<TextDecoderMLMultiArrayOutputType> TextDecoder::predictLogits(
    const platform::MultiArray& inputIds, const platform::MultiArray& cacheLength,
    const platform::MultiArray& keyCache, const platform::MultiArray& valueCache,
    const platform::MultiArray& kvCacheUpdateMask, const platform::MultiArray& encoderOutputEmbeds,
    const platform::MultiArray& decoderKeyPaddingMask, std::stop_token stop) {
  const auto current = model();
  if (!current) return std::nullopt;
  const TextDecoderInput input(inputIds, cacheLength, keyCache, valueCache, kvCacheUpdateMask,
                               encoderOutputEmbeds, decoderKeyPaddingMask);
  if (stop.stop_requested()) throw platform::CancellationError();
  auto prediction = std::make_shared<platform::DictionaryFeatureProvider>(current->prediction(input));
  const TextDecoderOutput output(prediction);
  // A model without one of the three required outputs yields an output missing it, which
  // the decoding loop reports instead of reading it.
  DecodingCache cache{prediction->featureValue("key_cache_updates"),
                      prediction->featureValue("value_cache_updates"), output.alignment_heads_weights()};
  return TextDecoderMLMultiArrayOutputType{prediction->featureValue(kLogits), std::move(cache)};
}

std::vector<std::shared_ptr<LogitsFiltering>> TextDecoder::createLogitsFilters(
    const DecodingOptions& options, std::int64_t initialPromptIndex,
    const WhisperTokenizer& tokenizer) const {
  std::vector<std::shared_ptr<LogitsFiltering>> filters = logitsFilters_;
  const SpecialTokens& special = tokenizer.specialTokens();
  if (options.suppressBlank)
    filters.push_back(std::make_shared<SuppressBlankFilter>(special, initialPromptIndex));
  if (!options.suppressTokens.empty()) {
    std::vector<std::int64_t> textIds;
    for (const auto id : options.suppressTokens) {
      if (id < special.specialTokenBegin) textIds.push_back(id);
    }
    filters.push_back(std::make_shared<SuppressTokensFilter>(std::move(textIds)));
  }
  if (!options.withoutTimestamps) {
    std::optional<std::int64_t> maxInitialIndex;
    if (options.maxInitialTimestamp) {
      const float quotient = *options.maxInitialTimestamp / static_cast<float>(kSecondsPerTimeToken);
      // A quotient that is not finite or does not fit an index limits nothing.
      if (std::isfinite(quotient) && std::abs(quotient) < 9.0e18f)
        maxInitialIndex = static_cast<std::int64_t>(quotient);
    }
    filters.push_back(std::make_shared<TimestampRulesFilter>(special, initialPromptIndex, maxInitialIndex,
                                                             isModelMultilingual_));
  }
  return filters;
}

void TextDecoder::debugCaches(DecodingInputs& decoderInputs, std::int64_t /*tokenIndex*/) const {
  if (!tallow::Logging::shared().isLoggingEnabled(tallow::Logging::LogLevel::debug)) return;
  tallow::Logging::debug("--------------- DECODER INPUTS DEBUG ---------------");
  char line[96];
  std::snprintf(line, sizeof line, "Cache Length: %2.0f Input Token: %4.0f",
                decoderInputs.cacheLength().value(0), decoderInputs.inputIds().value(0));
  tallow::Logging::debug(line);
  tallow::Logging::debug("Key Cache | Val Cache | Align Cache | Update Mask | Decoder Mask | Position");
  auto at = [](platform::MultiArray& array, std::int64_t index) {
    return index < array.count() ? array.value(index) : 0.0;
  };
  for (int i = 0; i < 4; ++i) {
    tallow::Logging::debug(
        formatted("%9.6f | %9.6f | %9.6f | %11.0f | %12.0f | %d", at(decoderInputs.keyCache(), i),
                  at(decoderInputs.valueCache(), i), at(decoderInputs.alignmentWeights(), i * 1500),
                  at(decoderInputs.kvCacheUpdateMask(), i), at(decoderInputs.decoderKeyPaddingMask(), i), i));
  }
}

std::shared_ptr<LanguageLogitsFilter> TextDecoder::languageFilter(const WhisperTokenizer& tokenizer,
                                                                  std::int64_t logitsSize) {
  platform::MutexLock lock(languageFilterMutex_);
  // A filter made for another model's vocabulary is made again.
  if (!languageLogitsFilter_ || languageLogitsFilter_->logitsDim() != logitsSize) {
    languageLogitsFilter_ =
        std::make_shared<LanguageLogitsFilter>(tokenizer.allLanguageTokens(), logitsSize, 0);
  }
  return languageLogitsFilter_;
}

}  // namespace susurra
