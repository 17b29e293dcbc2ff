/*
 * Runs the text-decoder model and supplies what a decode needs from it: sizes read from its
 * description, logits filters and predictions. decodeText hands the window to a DecodingLoop,
 * which calls back into createLogitsFilters, debugCaches and predictLogits. detectLanguage instead
 * makes one prediction of its own and never enters the loop. The language filter is kept between
 * calls under languageFilterMutex_ and dropped when the model is unloaded.
 */
#include "Susurra/decoder/TextDecoder.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "Susurra/core/CurrentTime.hpp"
#include "Susurra/core/StringExtensions.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/DecodingLoop.hpp"
#include "Susurra/decoder/detail/HalfLogits.hpp"
#include "Susurra/decoding/StageFeatureNames.hpp"
#include "Susurra/decoding/TextDecoderInput.hpp"
#include "Susurra/decoding/TextDecoderOutput.hpp"
#include "Susurra/filters/SuppressBlankFilter.hpp"
#include "Susurra/filters/SuppressTokensFilter.hpp"
#include "Susurra/filters/TimestampRulesFilter.hpp"
#include "Susurra/models/Constants.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

constexpr const char* kLogits = "logits";
constexpr const char* kKeyCache = "key_cache";
constexpr const char* kEncoderOutput = "encoder_output_embeds";
constexpr const char* kAlignment = "alignment_heads_weights";
constexpr double kSecondsPerTimeToken = 0.02;

// The format must take five doubles and then one int. A line longer than 159 characters is cut,
// not written past the buffer.
std::string formatted(const char* format, double a, double b, double c, double d, double e, int f) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b, c, d, e, f);
  return line;
}

}  // namespace

// The answer comes from the loaded model's description: it must declare the alignment output with
// a shape that is not empty. Without a model it is false.
bool TextDecoder::supportsWordTimestamps() const {
  const auto current = model();
  if (!current) return false;
  const auto* feature = current->modelDescription().output(kAlignment);
  return feature && !feature->shape.empty();
}

// detectLanguage sizes its filter with this value and throws when it is absent.
std::optional<std::int64_t> TextDecoder::logitsSize() const { return shapeEntry(Side::output, kLogits, 2); }
// This and the next three accessors read the embedding size from axis 1 and the sequence length
// from axis 3, so they hold only for models with that layout.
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
  // Taken after the base class has unloaded, so the lock is not held during that work. A detection
  // that already has the filter keeps it through its own shared pointer.
  platform::MutexLock lock(languageFilterMutex_);
  languageLogitsFilter_.reset();
}

TextDecoderMLMultiArrayOutputType TextDecoder::predictLogits(const TextDecoderMLMultiArrayInputType& inputs,
                                                             std::stop_token stop) {
  auto output = predictLogits(inputs.inputIds, inputs.cacheLength, inputs.keyCache, inputs.valueCache,
                              inputs.kvCacheUpdateMask, inputs.encoderOutputEmbeds,
                              inputs.decoderKeyPaddingMask, stop, inputs.window);
  // An unloaded model becomes an output without logits, so callers have to test logits before
  // reading them.
  return output.value_or(TextDecoderMLMultiArrayOutputType{});
}

std::optional<TextDecoderMLMultiArrayOutputType> TextDecoder::predictLogits(
    const platform::MultiArray& inputIds, const platform::MultiArray& cacheLength,
    const platform::MultiArray& keyCache, const platform::MultiArray& valueCache,
    const platform::MultiArray& kvCacheUpdateMask, const platform::MultiArray& encoderOutputEmbeds,
    const platform::MultiArray& decoderKeyPaddingMask, std::stop_token stop, DecoderWindowState* window) {
  // The local pointer keeps the model for the whole call, even if another thread unloads it
  // meanwhile.
  const auto current = model();
  if (!current) return std::nullopt;
  const TextDecoderInput input(inputIds, cacheLength, keyCache, valueCache, kvCacheUpdateMask,
                               encoderOutputEmbeds, decoderKeyPaddingMask);
  // Cancellation is tested once per call, before the prediction; a stop requested during it shows
  // at the next call.
  if (stop.stop_requested()) throw platform::CancellationError();
  // A model with a window state computes the window's cross-attention into it once; a set
  // written before windows had one keeps it itself and declares none.
  DecoderWindowState single;
  // Without a window the local one provides a state for this call alone, which is why it is
  // declared outside the call expression. A null result means the model declares no state and runs
  // without one.
  platform::ModelState* state = (window ? window : &single)->forModel(current);
  // Shared, because the typed output wrapper and the direct look-ups below read the same
  // prediction.
  auto prediction = std::make_shared<platform::DictionaryFeatureProvider>(
      state ? current->prediction(input, *state) : current->prediction(input));
  const TextDecoderOutput output(prediction);
  // A model without one of the three required outputs yields an output missing it, which
  // the decoding loop reports instead of reading it.
  DecodingCache cache{prediction->featureValue("key_cache_updates"),
                      prediction->featureValue("value_cache_updates"), output.alignment_heads_weights()};
  return TextDecoderMLMultiArrayOutputType{prediction->featureValue(kLogits), std::move(cache)};
}

DecodingResult TextDecoder::decodeText(const platform::MultiArray& encoderOutput,
                                       std::shared_ptr<DecodingInputsType> decoderInputs,
                                       TokenSampling& sampler, const DecodingOptions& options,
                                       const TranscriptionCallback& callback, std::stop_token stop) {
  // The local copy is what the loop borrows by reference, so it has to stay in scope until run
  // returns.
  const auto tokenizerNow = tokenizer_;
  if (!tokenizerNow) throw WhisperError::tokenizerUnavailable();
  // The loop's constructor takes the prompt's last token and would have none to read.
  if (!decoderInputs || decoderInputs->initialPrompt().empty()) {
    throw WhisperError::prepareDecoderInputsFailed("Initial prompt must not be empty");
  }
  DecodingLoop loop(*this, earlyStopActor_, *tokenizerNow,
                    {encoderOutput, *decoderInputs, sampler, options, callback, stop});
  return loop.run();
}

// Feeds the start of transcript at position 0, lets the language filter work on the logits and
// takes the sampler's last token as the language. The cache and masks are not advanced, but the
// input token and cache length in decoderInputs are overwritten. The options and temperature have
// no effect here.
DecodingResult TextDecoder::detectLanguage(const platform::MultiArray& encoderOutput,
                                           std::shared_ptr<DecodingInputsType> decoderInputs,
                                           TokenSampling& sampler, const DecodingOptions& /*options*/,
                                           platform::Float16 /*temperature*/, std::stop_token stop) {
  using tallow::Logging;
  const auto tokenizerNow = tokenizer_;
  if (!tokenizerNow) throw WhisperError::tokenizerUnavailable();
  const auto logitsWidth = logitsSize();
  if (!logitsWidth) throw WhisperError::modelsUnavailable("Failed to read logits size from model");
  // The filter has to match the width of the model's logits, so the size is read first.
  const auto filter = languageFilter(*tokenizerNow, *logitsWidth);
  const SpecialTokens& special = tokenizerNow->specialTokens();
  if (!decoderInputs)
    throw WhisperError::prepareDecoderInputsFailed("DecodingInputsType must be DecodingInputs");

  const std::vector<std::int64_t> tokens{special.startOfTranscriptToken};
  // One entry to match the one token, as the sampler receives both lists.
  const std::vector<float> logProbs{0.0f};
  decoderInputs->inputIds().setValue(0, static_cast<double>(special.startOfTranscriptToken));
  decoderInputs->cacheLength().setValue(0, 0);
  const double start = currentTime();
  Logging::debug("Detecting language...");
  DecodingInputsType& inputs = *decoderInputs;
  // No window is handed over, so what the model computes here is not kept for a later decode.
  const auto output = predictLogits(
      TextDecoderMLMultiArrayInputType{inputs.inputIds(), inputs.cacheLength(), inputs.keyCache(),
                                       inputs.valueCache(), inputs.kvCacheUpdateMask(), encoderOutput,
                                       inputs.decoderKeyPaddingMask()},
      stop);
  if (!output.logits) {
    Logging::error("Unable to decode logits");
    throw WhisperError::decodingLogitsFailed("Unable to decode logits from the model output");
  }
  // Stops before filtering, and the sampling clock starts after it, so filtering time appears in
  // neither figure.
  const double predictionTime = currentTime() - start;

  platform::MultiArray logits = filter->filterLogits(detail::halfLogits(*output.logits), tokens);
  const double samplingStart = currentTime();
  const SamplingResult sampled = sampler.update(tokens, logits, logProbs);
  if (sampled.tokens.empty()) throw WhisperError::decodingFailed("The sampler chose no token");
  const double samplingTime = currentTime() - samplingStart;

  DecodingResult result;
  const auto& languageTokens = tokenizerNow->allLanguageTokens();
  for (std::size_t i = 0; i < sampled.tokens.size(); ++i) {
    // Skips tokens that name no language and tokens without a matching log-probability, so the map
    // can end up empty even though a language is still reported.
    if (!languageTokens.contains(sampled.tokens[i]) || i >= sampled.logProbs.size()) continue;
    result.languageProbs[trimmingSpecialTokenCharacters(tokenizerNow->decode({sampled.tokens[i]}))] =
        sampled.logProbs[i];
  }
  // The last sampled token decides: "<|de|>" is looked up as "de". An unknown code is logged and
  // replaced by the default language rather than thrown.
  const std::string detected = trimmingSpecialTokenCharacters(tokenizerNow->decode({sampled.tokens.back()}));
  if (Constants::languageCodes().contains(detected)) {
    Logging::debug("Detected language: " + detected);
    result.language = detected;
  } else {
    Logging::error(std::string("Detected language ") + detected + " is not supported, defaulting to " +
                   Constants::defaultLanguageCode);
    result.language = Constants::defaultLanguageCode;
  }
  TranscriptionTimings timings;
  timings.decodingPredictions = predictionTime;
  timings.decodingSampling = samplingTime;
  result.timings = timings;
  return result;
}

// The order of this list is the order in which the loop applies the filters: the decoder's own
// first, then blanks, suppressed tokens and timestamp rules. Later filters therefore see logits
// the earlier ones have already changed.
std::vector<std::shared_ptr<LogitsFiltering>> TextDecoder::createLogitsFilters(
    const DecodingOptions& options, std::int64_t initialPromptIndex,
    const WhisperTokenizer& tokenizer) const {
  // A copy, so the filters added for one decode do not pile up in the member.
  std::vector<std::shared_ptr<LogitsFiltering>> filters = logitsFilters_;
  const SpecialTokens& special = tokenizer.specialTokens();
  if (options.suppressBlank)
    filters.push_back(std::make_shared<SuppressBlankFilter>(special, initialPromptIndex));
  if (!options.suppressTokens.empty()) {
    std::vector<std::int64_t> textIds;
    for (const auto id : options.suppressTokens) {
      // Special ids are dropped, so this option can suppress text tokens only. A list of nothing
      // but special ids still adds a filter, with an empty list.
      if (id < special.specialTokenBegin) textIds.push_back(id);
    }
    filters.push_back(std::make_shared<SuppressTokensFilter>(std::move(textIds)));
  }
  if (!options.withoutTimestamps) {
    std::optional<std::int64_t> maxInitialIndex;
    if (options.maxInitialTimestamp) {
      // Turns seconds into a count of timestamp tokens: 1.0 s / 0.02 gives 50, and a fraction is
      // cut off, so 0.03 s gives 1. The range is tested before the cast because converting a float
      // that does not fit the integer is undefined.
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

void TextDecoder::debugCaches(DecodingInputsType& decoderInputs, std::int64_t /*tokenIndex*/) const {
  // Tested first, so that nothing is read or formatted when the lines would not be written.
  if (!tallow::Logging::shared().isLoggingEnabled(tallow::Logging::LogLevel::debug)) return;
  tallow::Logging::debug("--------------- DECODER INPUTS DEBUG ---------------");
  char line[96];
  std::snprintf(line, sizeof line, "Cache Length: %2.0f Input Token: %4.0f",
                decoderInputs.cacheLength().value(0), decoderInputs.inputIds().value(0));
  tallow::Logging::debug(line);
  tallow::Logging::debug("Key Cache | Val Cache | Align Cache | Update Mask | Decoder Mask | Position");
  // Shows 0 for an index past the end, so short arrays can be printed too.
  auto at = [](platform::MultiArray& array, std::int64_t index) {
    return index < array.count() ? array.value(index) : 0.0;
  };
  // Prints the first four entries of each array, except that the alignment column advances by 1500
  // elements a row: row 2 reads element 3000.
  for (int i = 0; i < 4; ++i) {
    tallow::Logging::debug(
        formatted("%9.6f | %9.6f | %9.6f | %11.0f | %12.0f | %d", at(decoderInputs.keyCache(), i),
                  at(decoderInputs.valueCache(), i), at(decoderInputs.alignmentWeights(), i * 1500),
                  at(decoderInputs.kvCacheUpdateMask(), i), at(decoderInputs.decoderKeyPaddingMask(), i), i));
  }
}

std::shared_ptr<LanguageLogitsFilter> TextDecoder::languageFilter(const WhisperTokenizer& tokenizer,
                                                                  std::int64_t logitsSize) {
  // Held over both the test and the replacement, so concurrent detections do not build the filter
  // twice or read it half replaced.
  platform::MutexLock lock(languageFilterMutex_);
  // A filter made for another model's vocabulary is made again.
  if (!languageLogitsFilter_ || languageLogitsFilter_->logitsDim() != logitsSize) {
    languageLogitsFilter_ =
        std::make_shared<LanguageLogitsFilter>(tokenizer.allLanguageTokens(), logitsSize, 0);
  }
  // The caller shares ownership, so its filter survives a later replacement or unload.
  return languageLogitsFilter_;
}

}  // namespace susurra
