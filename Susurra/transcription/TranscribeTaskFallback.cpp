// Decoding one window with temperature fallback: every attempt at the next temperature of
// the half-precision ladder, with language detection before it when the options ask.
#include <sstream>

#include "Susurra/core/CurrentTime.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/sampling/GreedyTokenSampler.hpp"
#include "Susurra/transcription/TemperatureLadder.hpp"
#include "Susurra/transcription/TranscribeTask.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

using tallow::Logging;

}  // namespace

// Adds one attempt's decoder timings to the running totals. Durations and counts are summed, while
// firstTokenTime is a moment and keeps the earliest value. The lock covers the whole group, so
// timings() can't return half an update.
void TranscribeTask::addTimings(const TranscriptionTimings& decoding) {
  platform::MutexLock lock(timingsMutex_);
  timings_.firstTokenTime = std::min(timings_.firstTokenTime, decoding.firstTokenTime);
  timings_.decodingPredictions += decoding.decodingPredictions;
  timings_.decodingFiltering += decoding.decodingFiltering;
  timings_.decodingSampling += decoding.decodingSampling;
  timings_.decodingKvCaching += decoding.decodingKvCaching;
  timings_.decodingNonPrediction += decoding.decodingNonPrediction;
  timings_.totalDecodingLoops += decoding.totalDecodingLoops;
  timings_.totalKVUpdateRuns += decoding.totalKVUpdateRuns;
}

DecodingResult TranscribeTask::decodeWithFallback(const platform::MultiArray& encoderSegment,
                                                  const DecodingOptions& decodingOptions,
                                                  std::shared_ptr<DecodingInputsType>& decoderInputs,
                                                  std::optional<std::string>& detectedLanguage,
                                                  const TranscriptionCallback& callback,
                                                  std::stop_token stop) {
  // A temperature of 0, an increment of 0.2 and a count of 2 give three attempts, logged as [0.0,
  // 0.2, 0.4]. The ladder has at least one entry, even for a negative count.
  const auto ladder =
      temperatureLadder(decodingOptions.temperature, decodingOptions.temperatureIncrementOnFallback,
                        decodingOptions.temperatureFallbackCount);
  std::string ladderText = "[";
  for (std::size_t i = 0; i < ladder.size(); ++i) ladderText += (i ? ", " : "") + description(ladder[i]);
  Logging::debug("Decoding with temperatures " + ladderText + "]");

  // Overwritten by every attempt, so when all of them ask for a fallback the last one is returned,
  // not the best.
  std::optional<DecodingResult> result;
  for (std::size_t i = 0; i < ladder.size(); ++i) {
    const platform::Float16 temperature = ladder[i];
    Logging::info("Decoding Temperature: " + description(temperature));
    const double attemptStart = currentTime();
    GreedyTokenSampler sampler(temperature, tokenizer_->specialTokens().endToken, decodingOptions);
    // A fresh copy for each attempt: a language detected at one temperature doesn't carry over,
    // and detection runs again at the next.
    DecodingOptions attemptOptions = decodingOptions;

    // Tests the caller's options, not the attempt's copy, so an explicitly given language turns
    // detection off for all attempts.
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
      attemptOptions.language = languageResult ? std::optional(languageResult->language) : std::nullopt;
      // A failed detection clears any language kept from before; the decode below then supplies
      // its own.
      detectedLanguage = attemptOptions.language;
      if (decodingOptions.usePrefillPrompt) {
        // Repeated after detection because the prompt depends on the language. The caller's
        // pointer is replaced, so later windows use the new inputs.
        decoderInputs = textDecoder_->prefillDecoderInputs(decoderInputs, attemptOptions);
      }
      Logging::debug("Prefill prompt updated to: " + promptText(decoderInputs->initialPrompt(), *tokenizer_));
      if (languageResult && languageResult->timings) {
        platform::MutexLock lock(timingsMutex_);
        timings_.decodingPredictions += languageResult->timings->decodingPredictions;
        timings_.decodingSampling += languageResult->timings->decodingSampling;
      }
    }

    result = textDecoder_->decodeText(encoderSegment, decoderInputs, sampler, attemptOptions, callback, stop);
    // Only fills a gap: without detection, the language of the first decoded window stays for the
    // rest of the run.
    if (!detectedLanguage) detectedLanguage = result->language;
    if (result->timings) addTimings(*result->timings);

    if (result->fallback && result->fallback->needsFallback) {
      {
        platform::MutexLock lock(timingsMutex_);
        // Measured from the start of the attempt, so language detection is included in the time
        // spent on a rejected result.
        timings_.decodingFallback += currentTime() - attemptStart;
        timings_.totalDecodingFallbacks = static_cast<double>(i);
      }
      // Clears what the rejected attempt left in the inputs, so the next temperature doesn't
      // continue from its positions. It also happens after the last attempt, where the loop then
      // simply ends.
      decoderInputs->reset(Constants::maxTokenContext);
      Logging::info("Fallback #" + std::to_string(i + 1) + " (" + result->fallback->fallbackReason + ")");
      continue;
    }
    break;
  }
  if (!result) throw WhisperError::decodingFailed("Decoding failed");
  return *result;
}

}  // namespace susurra
