// The decoding loop of one window: prompt forcing, filters, sampling, the cache advance,
// progress reports and the stop rules, then the window's result.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Susurra/core/CurrentTime.hpp"
#include "Susurra/core/StringExtensions.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/decoder/detail/HalfLogits.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/results/TextUtilities.hpp"
#include "Susurra/sampling/GreedyTokenSampler.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/SerialQueue.hpp"
#include "platform/core/Uuid.hpp"

namespace susurra {
namespace {

using tallow::Logging;

// The most tokens a window's list may hold: one less than the model's token context.
constexpr std::int64_t kMaxWindowTokens = Constants::maxTokenContext - 1;

// Sums in double to limit rounding over long lists; the empty case returns 0 rather than dividing
// zero by zero.
float mean(const std::vector<float>& values) {
  double sum = 0;
  for (const float value : values) sum += value;
  return values.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(values.size()));
}

std::string tokenText(const WhisperTokenizer& tokenizer, std::int64_t token) {
  return tokenizer.decode({token});
}

void logStep(const char* what, std::int64_t index, std::int64_t token, const WhisperTokenizer& tokenizer) {
  Logging::debug(what + std::to_string(index) + ", token: " + std::to_string(token) +
                 ", text: " + tokenText(tokenizer, token));
}

// Ends a decode on every path: reports still queued are delivered first, so that none
// runs after the decode is gone and none sets a flag that was already removed.
class DecodeScope {
 public:
  // The stop flag is registered before the first step can read it. The queue exists only when
  // there is a callback, so reports() is null otherwise.
  DecodeScope(tallow::EarlyStopActor& actor, bool withReports)
      : actor_(actor), key_(platform::Uuid::random()) {
    actor_.set(false, key_);
    if (withReports) reports_ = std::make_unique<platform::SerialQueue>("susurra.decoding.progress");
  }
  // Covers exits by exception; after an explicit finish() it does nothing, so the flag is not
  // removed twice.
  ~DecodeScope() {
    if (!finished_) finish();
  }
  DecodeScope(const DecodeScope&) = delete;
  DecodeScope& operator=(const DecodeScope&) = delete;

  const platform::Uuid& key() const { return key_; }
  platform::SerialQueue* reports() const { return reports_.get(); }

  // Marked finished first, so the destructor never repeats the work. The queue goes before the
  // flag because a queued report may still set that flag.
  void finish() {
    finished_ = true;
    reports_.reset();
    if (!actor_.remove(key_)) Logging::error("Early stop flag not found for window: " + key_.string());
  }

 private:
  tallow::EarlyStopActor& actor_;
  platform::Uuid key_;
  std::unique_ptr<platform::SerialQueue> reports_;
  bool finished_ = false;
};

}  // namespace

// Step t feeds the token at position t and samples a candidate for position t + 1. While the
// prompt is being forced those samples are normally discarded; from the last prompt position on,
// each one is appended and fed back in the next step. After the loop the sampler finalizes the
// lists, and the part from the start token to the end token becomes the result.
DecodingResult TextDecoder::decodeText(const platform::MultiArray& encoderOutput,
                                       std::shared_ptr<DecodingInputsType> decoderInputs,
                                       TokenSampling& sampler, const DecodingOptions& options,
                                       const TranscriptionCallback& callback, std::stop_token stop) {
  const auto tokenizerNow = tokenizer_;
  if (!tokenizerNow) throw WhisperError::tokenizerUnavailable();
  if (!decoderInputs || decoderInputs->initialPrompt().empty()) {
    throw WhisperError::prepareDecoderInputsFailed("Initial prompt must not be empty");
  }
  const WhisperTokenizer& tokenizer = *tokenizerNow;
  const SpecialTokens& special = tokenizer.specialTokens();
  const std::vector<std::int64_t> prompt = decoderInputs->initialPrompt();
  const auto promptLength = static_cast<std::int64_t>(prompt.size());
  std::vector<std::int64_t> tokens = prompt;
  // Prompt tokens get log probability 0, which keeps this list the same length as tokens from the
  // start.
  std::vector<float> logProbs(prompt.size(), 0.0f);
  std::int64_t nextToken = prompt.back();

  const auto filters = createLogitsFilters(options, promptLength, tokenizer);
  // The step that feeds the last prompt token already yields the first sample, hence the minus
  // one. A prompt of 4 with a sample length of 10 gives 13 steps, and steps 3 to 12 produce the 10
  // samples. A bound of 0 is accepted and runs no step.
  const std::int64_t bound = std::min(promptLength + options.sampleLength - 1, kMaxWindowTokens);
  if (bound < 0)
    throw WhisperError::decodingFailed("Sample length " + std::to_string(options.sampleLength) +
                                       " is invalid");
  Logging::debug("Running main loop for a maximum of", bound, "iterations");
  // Step lines decode tokens: built only when they will be written.
  const bool debug = Logging::shared().isLoggingEnabled(Logging::LogLevel::debug);

  TranscriptionTimings timings;
  bool firstTokenTooLow = false;
  bool hasAlignment = false;
  DecodeScope scope(earlyStopActor_, static_cast<bool>(callback));
  auto* inputs = dynamic_cast<DecodingInputs*>(decoderInputs.get());

  for (std::int64_t t = 0; t < bound; ++t) {
    const double stepStart = currentTime();
    const bool isFirstToken = t == promptLength - 1;
    if (t < promptLength) {
      // A timestamp the model chose right before the prompt's closing timestamp is kept.
      if (isFirstToken && prompt[t] >= special.timeTokenBegin && nextToken >= special.timeTokenBegin) {
        tokens[t] = nextToken;
        if (debug) logStep("Skipping prompt tokenIndex: ", t, nextToken, tokenizer);
      } else {
        nextToken = prompt[t];
        if (debug) logStep("Forcing prompt tokenIndex: ", t, nextToken, tokenizer);
      }
    }
    if (!inputs) throw WhisperError::prepareDecoderInputsFailed("DecodingInputsType must be DecodingInputs");
    inputs->inputIds().setValue(0, static_cast<double>(nextToken));
    inputs->cacheLength().setValue(0, static_cast<double>(t));
    if (t <= 3) debugCaches(*inputs, t);

    const double predictionStart = currentTime();
    auto output = predictLogits(
        TextDecoderMLMultiArrayInputType{inputs->inputIds(), inputs->cacheLength(), inputs->keyCache(),
                                         inputs->valueCache(), inputs->kvCacheUpdateMask(), encoderOutput,
                                         inputs->decoderKeyPaddingMask()},
        stop);
    if (!output.logits) throw WhisperError::decodingLogitsFailed("Unable to decode logits");
    const double filteringStart = currentTime();
    timings.decodingPredictions += filteringStart - predictionStart;

    platform::MultiArray logits = detail::halfLogits(*output.logits);
    // Each filter works on the output of the one before. The token list holds the whole prompt
    // from step 0, not just the tokens fed so far.
    for (const auto& filter : filters) logits = filter->filterLogits(logits, tokens);
    const double samplingStart = currentTime();
    timings.decodingFiltering += samplingStart - filteringStart;

    const SamplingResult sampled = sampler.update(tokens, logits, logProbs);
    if (sampled.tokens.empty() || sampled.logProbs.empty())
      throw WhisperError::decodingFailed("The sampler chose no token");
    // Becomes the input of the next step, unless the prompt still has a token to force there.
    nextToken = sampled.tokens.back();
    const float nextLogProb = sampled.logProbs.back();
    if (debug) logStep("Predicted next tokenIndex: ", t + 1, nextToken, tokenizer);
    timings.decodingSampling += currentTime() - samplingStart;

    // Can be true only on the step of the first kept sample, and then the loop ends at once, so
    // the value survives to the fallback verdict below.
    firstTokenTooLow = isFirstToken && options.firstTokenLogProbThreshold &&
                       nextLogProb < *options.firstTokenLogProbThreshold;
    // A completed signal during prompt forcing is ignored, because it belongs to a sample that
    // will not be kept.
    const bool stopHere = firstTokenTooLow || (sampled.completed && t >= promptLength - 1) ||
                          static_cast<std::int64_t>(tokens.size()) >= kMaxWindowTokens;
    // Leaves before the append, so the token sampled in this step is not in the lists handed to
    // finalize. No cache is needed either, as no further step follows.
    if (stopHere) {
      const double end = currentTime();
      timings.decodingNonPrediction += end - filteringStart;
      timings.decodingLoop += end - stepStart;
      timings.totalDecodingLoops += 1;
      break;
    }
    // With a prompt of 4, the sample of step 3 is the first to be appended; both lists grow
    // together.
    if (t >= promptLength - 1) {
      tokens.push_back(nextToken);
      logProbs.push_back(nextLogProb);
    }

    const double cachingStart = currentTime();
    if (!output.cache || !output.cache->keyCache || !output.cache->valueCache) {
      throw WhisperError::decodingLogitsFailed("Invalid model output");
    }
    // Position t + 1 is written in both masks below, so the range is checked before the caches or
    // masks are changed.
    if (t + 1 >= inputs->kvCacheUpdateMask().count() || t + 1 >= inputs->decoderKeyPaddingMask().count()) {
      throw WhisperError::prepareDecoderInputsFailed("Decoder inputs hold too few positions");
    }
    // Prepares the arrays the next step reads. After step 4, entry 5 of the padding mask is 0, and
    // the update mask has 0 at entry 4 and 1 at entry 5, which moves the write position along with
    // cacheLength.
    updateKVCache(inputs->keyCache(), *output.cache->keyCache, inputs->valueCache(),
                  *output.cache->valueCache, t);
    inputs->decoderKeyPaddingMask().setValue(t + 1, 0);
    inputs->kvCacheUpdateMask().setValue(t, 0);
    inputs->kvCacheUpdateMask().setValue(t + 1, 1);
    // Alignment weights are optional in the output; the result's cache carries them only if at
    // least one step delivered some.
    if (output.cache->alignmentWeights) {
      updateAlignmentWeights(inputs->alignmentWeights(), *output.cache->alignmentWeights, t);
      hasAlignment = true;
    }
    timings.decodingKvCaching += currentTime() - cachingStart;
    timings.totalKVUpdateRuns += 1;

    if (callback) {
      TranscriptionProgress progress;
      progress.timings = timings;
      progress.tokens = tokens;
      std::vector<std::int64_t> shown;
      if (options.skipSpecialTokens) {
        std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(shown),
                     [&](std::int64_t token) { return token < special.specialTokenBegin; });
      }
      progress.text = tokenizer.decode(options.skipSpecialTokens ? shown : tokens);
      // The mean includes the prompt's zeros: four prompt tokens and one sample at -0.5 report
      // -0.1.
      progress.avgLogprob = mean(logProbs);
      progress.compressionRatio = TextUtilities::compressionRatio(tokens);
      const bool duringPrompt = t < promptLength - 1;
      // Runs on the serial queue, so the callback does not hold up the loop and reports keep their
      // order. The report owns its progress and key by value, since the loop goes on changing the
      // lists. Only an explicit false stops the decode; no answer means continue, and a false
      // given for a prompt step is ignored.
      scope.reports()->async(
          [this, callback, progress = std::move(progress), duringPrompt, key = scope.key()] {
            const std::optional<bool> answer = callback(progress);
            if (answer == false && !duringPrompt) {
              Logging::debug("Early stopping");
              earlyStopActor_.set(true, key);
            }
          });
    }

    const double stepEnd = currentTime();
    // Counted from the end of prediction, so this span contains the filtering, sampling and
    // caching times and must not be added to them.
    timings.decodingNonPrediction += stepEnd - filteringStart;
    timings.decodingLoop += stepEnd - stepStart;
    timings.totalDecodingLoops += 1;
    if (t == 0) {
      // A clock reading rather than a duration, taken after step 0 even if that step only forced a
      // prompt token.
      timings.firstTokenTime = stepEnd;
      Logging::debug("Found first token at:", stepEnd);
    }
    // The flag is set from the queue, so several more steps may run between the answer and this
    // break. The tokens appended so far are kept.
    if (earlyStopActor_.get(scope.key())) break;
  }
  // Called here rather than left to the destructor, so that pending reports are delivered before
  // the result is assembled.
  scope.finish();

  std::optional<DecodingCache> cache;
  if (inputs) {
    cache = DecodingCache{inputs->keyCache(), inputs->valueCache(),
                          hasAlignment ? std::optional(inputs->alignmentWeights()) : std::nullopt};
  }
  const SamplingResult finished = sampler.finalize(tokens, logProbs);
  if (finished.tokens.size() != finished.logProbs.size()) {
    throw WhisperError::decodingFailed("The sampler's token and log-probability lists differ in length");
  }
  // Anything ahead of the start token, such as earlier context in the prompt, is cut off; without
  // a start token the result begins at index 0.
  const auto startAt =
      std::find(finished.tokens.begin(), finished.tokens.end(), special.startOfTranscriptToken);
  const std::size_t start =
      startAt == finished.tokens.end() ? 0 : static_cast<std::size_t>(startAt - finished.tokens.begin());
  // finalize has to supply an end token, because the loop stops without appending the one that
  // completed it. For the list context, start, word, end, start is 1 and end is 3, so three tokens
  // are kept.
  const auto endAt = std::find(finished.tokens.begin(), finished.tokens.end(), special.endToken);
  if (endAt == finished.tokens.end() || static_cast<std::size_t>(endAt - finished.tokens.begin()) < start) {
    throw WhisperError::decodingFailed("The decoded tokens have no end of text");
  }
  const std::size_t end = static_cast<std::size_t>(endAt - finished.tokens.begin());

  DecodingResult result;
  std::vector<std::int64_t> textTokens;
  double sum = 0;
  // Both ends are included. Special tokens count toward the average but not toward the compression
  // ratio: log probabilities 0, 0, -0.6 and -0.2 average to -0.2 over all four.
  for (std::size_t i = start; i <= end; ++i) {
    result.tokens.push_back(finished.tokens[i]);
    result.tokenLogProbs.push_back({{finished.tokens[i], finished.logProbs[i]}});
    sum += finished.logProbs[i];
    if (finished.tokens[i] < special.specialTokenBegin) textTokens.push_back(finished.tokens[i]);
  }
  result.avgLogProb = static_cast<float>(sum / static_cast<double>(result.tokens.size()));
  result.compressionRatio = TextUtilities::compressionRatio(textTokens);
  if (const auto* greedy = dynamic_cast<const GreedyTokenSampler*>(&sampler)) {
    // Rounding to three decimals removes the half-precision error: 0.2 is held as about 0.19995
    // and comes back as 0.2.
    result.temperature = std::round(greedy->temperature.toFloat() * 1000.0f) / 1000.0f;
  } else {
    result.temperature = options.temperature;
  }
  // A language given in the options is reported with log probability 0, that is, as certain.
  // Otherwise the first language token in the result decides, with its own log probability, and
  // the default stands if there is none.
  if (options.language) {
    result.language = *options.language;
    result.languageProbs = {{*options.language, 0.0f}};
  } else {
    result.language = Constants::defaultLanguageCode;
    result.languageProbs = {{result.language, 0.0f}};
    const auto& languageTokens = tokenizer.allLanguageTokens();
    for (std::size_t i = 0; i < result.tokens.size(); ++i) {
      if (!languageTokens.contains(result.tokens[i])) continue;
      result.language = trimmingSpecialTokenCharacters(tokenText(tokenizer, result.tokens[i]));
      result.languageProbs = {{result.language, result.tokenLogProbs[i].begin()->second}};
      break;
    }
  }
  result.text = tokenizer.decode(result.tokens);
  Logging::debug("Completed window: " + result.text);
  result.noSpeechProb = 0;
  result.cache = std::move(cache);
  result.fallback = DecodingFallback::verdict(options, firstTokenTooLow, result.noSpeechProb,
                                              result.compressionRatio, result.avgLogProb);
  result.timings = timings;
  return result;
}

}  // namespace susurra
