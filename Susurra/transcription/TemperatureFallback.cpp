/*
 * Decodes one encoder segment at one temperature after another until a result asks for no fallback
 * or the ladder is used up. Each attempt may first detect the language and prefill the decoder
 * inputs with it, then decodes and reports its timings. The decoder inputs and the detected
 * language belong to the caller and are changed in place, so they carry over from one attempt to
 * the next. The result of the last attempt is returned even if it still asks for a fallback.
 */
#include "Susurra/transcription/TemperatureFallback.hpp"

#include <algorithm>
#include <utility>

#include "Susurra/core/CurrentTime.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/sampling/GreedyTokenSampler.hpp"
#include "Susurra/transcription/PromptText.hpp"
#include "Susurra/transcription/TemperatureLadder.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

using tallow::Logging;

// Sums the counters over the attempts, but keeps the smallest firstTokenTime, so a later attempt
// cannot push back the time of the first token.
void addDecodingTimings(TranscriptionTimings& timings, const TranscriptionTimings& decoding) {
  timings.firstTokenTime = std::min(timings.firstTokenTime, decoding.firstTokenTime);
  timings.decodingPredictions += decoding.decodingPredictions;
  timings.decodingFiltering += decoding.decodingFiltering;
  timings.decodingSampling += decoding.decodingSampling;
  timings.decodingKvCaching += decoding.decodingKvCaching;
  timings.decodingNonPrediction += decoding.decodingNonPrediction;
  timings.totalDecodingLoops += decoding.totalDecodingLoops;
  timings.totalKVUpdateRuns += decoding.totalKVUpdateRuns;
}

}  // namespace

TemperatureFallback::TemperatureFallback(std::shared_ptr<TextDecoding> textDecoder,
                                         std::shared_ptr<const WhisperTokenizer> tokenizer,
                                         TimingsUpdate updateTimings)
    : textDecoder_(std::move(textDecoder)),
      tokenizer_(std::move(tokenizer)),
      updateTimings_(std::move(updateTimings)) {}

DecodingResult TemperatureFallback::decode(const platform::MultiArray& encoderSegment,
                                           const DecodingOptions& decodingOptions,
                                           std::shared_ptr<DecodingInputsType>& decoderInputs,
                                           std::optional<std::string>& detectedLanguage,
                                           const TranscriptionCallback& callback,
                                           std::stop_token stop) const {
  const auto ladder =
      temperatureLadder(decodingOptions.temperature, decodingOptions.temperatureIncrementOnFallback,
                        decodingOptions.temperatureFallbackCount);
  std::string ladderText = "[";
  for (std::size_t i = 0; i < ladder.size(); ++i) ladderText += (i ? ", " : "") + description(ladder[i]);
  Logging::debug("Decoding with temperatures " + ladderText + "]");

  std::optional<DecodingResult> result;
  for (std::size_t i = 0; i < ladder.size(); ++i) {
    const platform::Float16 temperature = ladder[i];
    Logging::info("Decoding Temperature: " + description(temperature));
    const double attemptStart = currentTime();
    GreedyTokenSampler sampler(temperature, tokenizer_->specialTokens().endToken, decodingOptions);
    // A copy for each attempt, so that a detected language does not leak into the caller's
    // options. The condition below reads the unchanged options, hence detection runs again after
    // every fallback.
    DecodingOptions attemptOptions = decodingOptions;

    if (textDecoder_->isModelMultilingual() && !decodingOptions.language && decodingOptions.detectLanguage) {
      std::optional<DecodingResult> languageResult;
      try {
        languageResult = textDecoder_->detectLanguage(encoderSegment, decoderInputs, sampler, decodingOptions,
                                                      temperature, stop);
      } catch (const platform::CancellationError&) {
        throw;  // a cancellation ends the run; only a failed detection is passed over
      } catch (const std::exception& error) {
        Logging::debug(std::string("Language detection failed: ") + error.what());
      }
      // A failed detection leaves the language unset and also clears what an earlier attempt had
      // found; the decoding result then fills detectedLanguage further down.
      attemptOptions.language = languageResult ? std::optional(languageResult->language) : std::nullopt;
      detectedLanguage = attemptOptions.language;
      if (decodingOptions.usePrefillPrompt) {
        // Has to happen before decodeText, which reads these inputs. The caller's pointer itself
        // is replaced, so the caller goes on with the prefilled inputs.
        decoderInputs = textDecoder_->prefillDecoderInputs(decoderInputs, attemptOptions);
      }
      Logging::debug("Prefill prompt updated to: " + promptText(decoderInputs->initialPrompt(), *tokenizer_));
      if (languageResult && languageResult->timings) {
        // The lambdas passed to updateTimings_ capture locals by reference, so it must run them
        // during the call and not store them for later.
        updateTimings_([&](TranscriptionTimings& timings) {
          timings.decodingPredictions += languageResult->timings->decodingPredictions;
          timings.decodingSampling += languageResult->timings->decodingSampling;
        });
      }
    }

    result = textDecoder_->decodeText(encoderSegment, decoderInputs, sampler, attemptOptions, callback, stop);
    // A language found by detection takes precedence; the decoder's own is used if none is set
    // yet.
    if (!detectedLanguage) detectedLanguage = result->language;
    if (result->timings) {
      updateTimings_([&](TranscriptionTimings& timings) { addDecodingTimings(timings, *result->timings); });
    }

    if (result->fallback && result->fallback->needsFallback) {
      updateTimings_([&](TranscriptionTimings& timings) {
        // Adds the whole duration of the rejected attempt, language detection included, since
        // attemptStart is taken before it.
        timings.decodingFallback += currentTime() - attemptStart;
        timings.totalDecodingFallbacks = static_cast<double>(i);
      });
      // The next attempt works on the same inputs object, so it is reset in between. This also
      // happens after the last temperature, in which case the caller gets back reset inputs
      // together with the result.
      decoderInputs->reset(Constants::maxTokenContext);
      Logging::info("Fallback #" + std::to_string(i + 1) + " (" + result->fallback->fallbackReason + ")");
      // On the last temperature this ends the loop with `result` still set. With three
      // temperatures that all ask for a fallback, the third result is returned.
      continue;
    }
    break;
  }
  // Empty just when the ladder has no temperatures, because a pass through the loop either assigns
  // a result or throws.
  if (!result) throw WhisperError::decodingFailed("Decoding failed");
  return *result;
}

}  // namespace susurra
