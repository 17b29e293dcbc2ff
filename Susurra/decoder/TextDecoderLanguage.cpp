// One-step language detection: the start-of-transcript token fed at cache position 0, every
// non-language logit masked, one token sampled.
#include "Susurra/core/CurrentTime.hpp"
#include "Susurra/core/StringExtensions.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/decoder/detail/HalfLogits.hpp"
#include "Susurra/models/Constants.hpp"
#include "Tallow/core/Logging.hpp"

namespace susurra {

// Feeds one start token, lets the language filter mask the logits and samples once, so no
// DecodingLoop runs and no key-value cache is advanced. The options and the temperature argument
// are ignored: how the choice is made rests with the sampler passed in. Every check that throws
// before the inputs are touched stands ahead of the first setValue.
DecodingResult TextDecoder::detectLanguage(const platform::MultiArray& encoderOutput,
                                           std::shared_ptr<DecodingInputsType> decoderInputs,
                                           TokenSampling& sampler, const DecodingOptions& /*options*/,
                                           platform::Float16 /*temperature*/, std::stop_token stop) {
  using tallow::Logging;
  // Holding the shared pointer for the whole call keeps the special tokens, taken by reference
  // below, alive.
  const auto tokenizerNow = tokenizer_;
  if (!tokenizerNow) throw WhisperError::tokenizerUnavailable();
  const auto logitsWidth = logitsSize();
  if (!logitsWidth) throw WhisperError::modelsUnavailable("Failed to read logits size from model");
  const auto filter = languageFilter(*tokenizerNow, *logitsWidth);
  const SpecialTokens& special = tokenizerNow->specialTokens();
  if (!decoderInputs)
    throw WhisperError::prepareDecoderInputsFailed("DecodingInputsType must be DecodingInputs");

  const std::vector<std::int64_t> tokens{special.startOfTranscriptToken};
  const std::vector<float> logProbs{0.0f};
  // The step runs at position 0 with the start token alone; these two scalars are the only input
  // arrays this function writes itself.
  decoderInputs->inputIds().setValue(0, static_cast<double>(special.startOfTranscriptToken));
  decoderInputs->cacheLength().setValue(0, 0);
  const double start = currentTime();
  Logging::debug("Detecting language...");
  // The caches and masks are read through the concrete DecodingInputs, so another implementation
  // of the interface is rejected here, before the model is called.
  auto* inputs = dynamic_cast<DecodingInputs*>(decoderInputs.get());
  if (!inputs) throw WhisperError::prepareDecoderInputsFailed("DecodingInputsType must be DecodingInputs");
  const auto output = predictLogits(
      TextDecoderMLMultiArrayInputType{inputs->inputIds(), inputs->cacheLength(), inputs->keyCache(),
                                       inputs->valueCache(), inputs->kvCacheUpdateMask(), encoderOutput,
                                       inputs->decoderKeyPaddingMask()},
      stop);
  if (!output.logits) {
    Logging::error("Unable to decode logits");
    throw WhisperError::decodingLogitsFailed("Unable to decode logits from the model output");
  }
  const double predictionTime = currentTime() - start;

  // Filtering has to come before sampling, otherwise an ordinary text token could win the single
  // draw.
  platform::MultiArray logits = filter->filterLogits(detail::halfLogits(*output.logits), tokens);
  const double samplingStart = currentTime();
  const SamplingResult sampled = sampler.update(tokens, logits, logProbs);
  if (sampled.tokens.empty()) throw WhisperError::decodingFailed("The sampler chose no token");
  const double samplingTime = currentTime() - samplingStart;

  DecodingResult result;
  const auto& languageTokens = tokenizerNow->allLanguageTokens();
  // An entry that is not a language token, such as an echoed start token, is skipped, and the
  // index test keeps a shorter log-probability list from being read past its end.
  for (std::size_t i = 0; i < sampled.tokens.size(); ++i) {
    if (!languageTokens.contains(sampled.tokens[i]) || i >= sampled.logProbs.size()) continue;
    result.languageProbs[trimmingSpecialTokenCharacters(tokenizerNow->decode({sampled.tokens[i]}))] =
        sampled.logProbs[i];
  }
  // The last sampled token decides the language. When its text is not a known code the default is
  // reported, while languageProbs keeps what was gathered above and so may have no entry for the
  // reported language.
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

}  // namespace susurra
