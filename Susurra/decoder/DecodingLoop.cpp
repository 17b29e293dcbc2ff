/*
 * Decodes one window token by token and turns the token list into a DecodingResult. run repeats
 * step until the bound, a complete window or an early stop. The token sampled in one step waits in
 * nextToken_ and is fed by the next, unless the prompt overrides it. tokens_ and logProbs_ start
 * with the prompt's length and grow together, so an index means the same token in both. The
 * request's inputs change in place, so a step relies on the cache and masks its predecessor left.
 */
#include "Susurra/decoder/DecodingLoop.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "Susurra/core/CurrentTime.hpp"
#include "Susurra/core/StringExtensions.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/decoder/detail/HalfLogits.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/results/TextUtilities.hpp"
#include "Tallow/core/Logging.hpp"

namespace susurra {
namespace {

using tallow::Logging;

// The most tokens a window's list may hold: one less than the model's token context.
constexpr std::int64_t kMaxWindowTokens = Constants::maxTokenContext - 1;

// Sums in double to lose less precision, and gives 0 for an empty list instead of dividing by
// zero.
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

// The positions of the window's start of transcript (else 0) and of its end of text.
std::pair<std::size_t, std::size_t> windowBounds(const std::vector<std::int64_t>& tokens,
                                                 const SpecialTokens& special) {
  const auto startAt = std::find(tokens.begin(), tokens.end(), special.startOfTranscriptToken);
  const std::size_t start = startAt == tokens.end() ? 0 : static_cast<std::size_t>(startAt - tokens.begin());
  const auto endAt = std::find(tokens.begin(), tokens.end(), special.endToken);
  // An end of text before the start is refused as well: start 3 with an end at 1 throws. The
  // inclusive range returned therefore holds at least one token, which buildResult needs for its
  // average.
  if (endAt == tokens.end() || static_cast<std::size_t>(endAt - tokens.begin()) < start) {
    throw WhisperError::decodingFailed("The decoded tokens have no end of text");
  }
  return {start, static_cast<std::size_t>(endAt - tokens.begin())};
}

// The last prompt position already yields a new token, hence the minus one. A prompt of 4 with
// sampleLength 10 gives 13 steps: 0 to 2 only work through the prompt, 3 to 12 can each choose a
// token.
std::int64_t stepBound(std::int64_t promptLength, const DecodingOptions& options) {
  const std::int64_t bound = std::min(promptLength + options.sampleLength - 1, kMaxWindowTokens);
  if (bound < 0)
    throw WhisperError::decodingFailed("Sample length " + std::to_string(options.sampleLength) +
                                       " is invalid");
  return bound;
}

}  // namespace

// Members are initialized in the order the class declares them: promptLength_ reads prompt_, and
// filters_ and bound_ read promptLength_, so reordering the declarations would break this. Prompt
// tokens get log-probability 0, which counts in the later averages.
DecodingLoop::DecodingLoop(TextDecoder& decoder, tallow::EarlyStopActor& earlyStop,
                           const WhisperTokenizer& tokenizer, Request request)
    : decoder_(decoder),
      earlyStop_(earlyStop),
      tokenizer_(tokenizer),
      request_(std::move(request)),
      prompt_(request_.inputs.initialPrompt()),
      promptLength_(static_cast<std::int64_t>(prompt_.size())),
      filters_(decoder.createLogitsFilters(request_.options, promptLength_, tokenizer)),
      bound_(stepBound(promptLength_, request_.options)),
      debug_(Logging::shared().isLoggingEnabled(Logging::LogLevel::debug)),
      tokens_(prompt_),
      logProbs_(prompt_.size(), 0.0f),
      nextToken_(prompt_.back()),
      scope_(earlyStop, static_cast<bool>(request_.callback)) {}

DecodingResult DecodingLoop::run() {
  Logging::debug("Running main loop for a maximum of", bound_, "iterations");
  for (std::int64_t t = 0; t < bound_; ++t) {
    if (!step(t)) break;
  }
  scope_.finish();
  return buildResult();
}

bool DecodingLoop::step(std::int64_t t) {
  const double stepStart = currentTime();
  // The first step whose prediction follows the whole prompt: position 3 for a prompt of 4.
  const bool isFirstToken = t == promptLength_ - 1;
  if (t < promptLength_) forcePromptToken(t, isFirstToken);
  feed(t);

  const double predictionStart = currentTime();
  const auto output = predict();
  const double filteringStart = currentTime();
  timings_.decodingPredictions += filteringStart - predictionStart;

  const platform::MultiArray logits = filter(*output.logits);
  const double samplingStart = currentTime();
  timings_.decodingFiltering += samplingStart - filteringStart;

  // Sets nextToken_ and nextLogProb_, which the completion test and append read, so it must come
  // before both.
  const SamplingResult sampled = sample(logits, t);
  timings_.decodingSampling += currentTime() - samplingStart;

  // A completing step skips append and the cache advance, so its sampled token is not in tokens_
  // when the sampler finalizes the list.
  if (isComplete(t, isFirstToken, sampled.completed)) {
    closeStep(stepStart, filteringStart);
    return false;
  }
  // Earlier positions are already in tokens_ from the prompt. From here on the list holds t + 2
  // tokens after each append: 5 after position 3 with a prompt of 4.
  if (t >= promptLength_ - 1) append();
  advanceCache(output, t);
  if (request_.callback) reportProgress(t);

  const double stepEnd = closeStep(stepStart, filteringStart);
  // Taken after cache position 0, even while the prompt is still being fed, and stored as an
  // absolute time rather than a duration.
  if (t == 0) {
    timings_.firstTokenTime = stepEnd;
    Logging::debug("Found first token at:", stepEnd);
  }
  return !earlyStopRequested();
}

void DecodingLoop::forcePromptToken(std::int64_t t, bool isFirstToken) {
  const SpecialTokens& special = tokenizer_.specialTokens();
  // A timestamp the model chose right before the prompt's closing timestamp is kept.
  if (isFirstToken && prompt_[t] >= special.timeTokenBegin && nextToken_ >= special.timeTokenBegin) {
    // nextToken_ already holds the model's timestamp, so only the list is changed to match what is
    // fed. Its log-probability stays at the prompt's 0.
    tokens_[t] = nextToken_;
    if (debug_) logStep("Skipping prompt tokenIndex: ", t, nextToken_, tokenizer_);
  } else {
    // Discards what the previous step sampled, since the prompt dictates this position.
    nextToken_ = prompt_[t];
    if (debug_) logStep("Forcing prompt tokenIndex: ", t, nextToken_, tokenizer_);
  }
}

void DecodingLoop::feed(std::int64_t t) {
  DecodingInputsType& inputs = request_.inputs;
  inputs.inputIds().setValue(0, static_cast<double>(nextToken_));
  // Position t means that t earlier steps have each written one cache entry.
  inputs.cacheLength().setValue(0, static_cast<double>(t));
  if (t <= 3) decoder_.debugCaches(inputs, t);
}

TextDecoderMLMultiArrayOutputType DecodingLoop::predict() {
  DecodingInputsType& inputs = request_.inputs;
  auto output = decoder_.predictLogits(
      TextDecoderMLMultiArrayInputType{inputs.inputIds(), inputs.cacheLength(), inputs.keyCache(),
                                       inputs.valueCache(), inputs.kvCacheUpdateMask(),
                                       request_.encoderOutput, inputs.decoderKeyPaddingMask(), &window_},
      request_.stop);
  // This also covers an unloaded model, for which predictLogits returns an empty output instead of
  // throwing.
  if (!output.logits) throw WhisperError::decodingLogitsFailed("Unable to decode logits");
  return output;
}

platform::MultiArray DecodingLoop::filter(const platform::MultiArray& logits) const {
  platform::MultiArray filtered = detail::halfLogits(logits);
  // The filters form a chain: each works on the result of the one before, so their order in
  // filters_ matters. tokens_ does not yet hold the token about to be sampled.
  for (const auto& each : filters_) filtered = each->filterLogits(filtered, tokens_);
  return filtered;
}

SamplingResult DecodingLoop::sample(const platform::MultiArray& logits, std::int64_t t) {
  SamplingResult sampled = request_.sampler.update(tokens_, logits, logProbs_);
  if (sampled.tokens.empty() || sampled.logProbs.empty())
    throw WhisperError::decodingFailed("The sampler chose no token");
  // Only the last entry of each list is taken; tokens_ and logProbs_ are left for append to
  // extend.
  nextToken_ = sampled.tokens.back();
  nextLogProb_ = sampled.logProbs.back();
  if (debug_) logStep("Predicted next tokenIndex: ", t + 1, nextToken_, tokenizer_);
  return sampled;
}

bool DecodingLoop::isComplete(std::int64_t t, bool isFirstToken, bool samplerCompleted) {
  const auto& threshold = request_.options.firstTokenLogProbThreshold;
  // With a threshold of -1.5, a first token at -2.0 ends the window, while one at exactly -1.5
  // goes on. The flag is kept for the fallback verdict in buildResult.
  firstTokenTooLow_ = isFirstToken && threshold && nextLogProb_ < *threshold;
  // A sampler that reports completion inside the prompt is ignored, because the prompt continues
  // regardless. The size is tested before append, so append cannot grow the list beyond
  // kMaxWindowTokens.
  return firstTokenTooLow_ || (samplerCompleted && t >= promptLength_ - 1) ||
         static_cast<std::int64_t>(tokens_.size()) >= kMaxWindowTokens;
}

void DecodingLoop::append() {
  tokens_.push_back(nextToken_);
  logProbs_.push_back(nextLogProb_);
}

void DecodingLoop::advanceCache(const TextDecoderMLMultiArrayOutputType& output, std::int64_t t) {
  const double cachingStart = currentTime();
  // Must come before the updates are dereferenced below.
  if (!output.hasKeyValueUpdates()) throw WhisperError::decodingLogitsFailed("Invalid model output");
  DecodingInputsType& inputs = request_.inputs;
  // Both masks are written at t + 1, so that index has to exist before anything is changed.
  if (t + 1 >= inputs.kvCacheUpdateMask().count() || t + 1 >= inputs.decoderKeyPaddingMask().count()) {
    throw WhisperError::prepareDecoderInputsFailed("Decoder inputs hold too few positions");
  }
  TextDecoding::updateKVCache(inputs.keyCache(), *output.cache->keyCache, inputs.valueCache(),
                              *output.cache->valueCache, t);
  // Prepares the position the next step feeds: after t = 4, padding entry 5 becomes 0 and the
  // update mark moves from 4 to 5.
  inputs.decoderKeyPaddingMask().setValue(t + 1, 0);
  inputs.kvCacheUpdateMask().setValue(t, 0);
  inputs.kvCacheUpdateMask().setValue(t + 1, 1);
  if (output.cache->alignmentWeights) {
    TextDecoding::updateAlignmentWeights(inputs.alignmentWeights(), *output.cache->alignmentWeights, t);
    // Without this flag buildResult leaves the alignment weights out of the result's cache.
    hasAlignment_ = true;
  }
  timings_.decodingKvCaching += currentTime() - cachingStart;
  timings_.totalKVUpdateRuns += 1;
}

void DecodingLoop::reportProgress(std::int64_t t) {
  const SpecialTokens& special = tokenizer_.specialTokens();
  const bool skipSpecial = request_.options.skipSpecialTokens;
  TranscriptionProgress progress;
  // Snapshots, because the report runs on the queue while the loop goes on changing these members.
  // The totals do not yet include this step's closeStep.
  progress.timings = timings_;
  progress.tokens = tokens_;
  std::vector<std::int64_t> shown;
  if (skipSpecial) {
    std::copy_if(tokens_.begin(), tokens_.end(), std::back_inserter(shown),
                 [&](std::int64_t token) { return token < special.specialTokenBegin; });
  }
  progress.text = tokenizer_.decode(skipSpecial ? shown : tokens_);
  progress.avgLogprob = mean(logProbs_);
  progress.compressionRatio = TextUtilities::compressionRatio(tokens_);
  const bool duringPrompt = t < promptLength_ - 1;
  // The scope delivers every queued report before the decode ends, so the actor the
  // report may flag is still there.
  scope_.reports()->async([&actor = earlyStop_, callback = request_.callback, progress = std::move(progress),
                           duringPrompt, key = scope_.key()] {
    const std::optional<bool> answer = callback(progress);
    // Only an explicit false stops the decode; an empty answer continues. The flag is read at the
    // end of a step, so further steps may run before a late answer takes effect.
    if (answer == false && !duringPrompt) {
      Logging::debug("Early stopping");
      actor.set(true, key);
    }
  });
}

double DecodingLoop::closeStep(double stepStart, double filteringStart) {
  const double end = currentTime();
  // Runs from the end of prediction, so it already contains the filtering, sampling and caching
  // times; adding those to it would count them twice.
  timings_.decodingNonPrediction += end - filteringStart;
  timings_.decodingLoop += end - stepStart;
  timings_.totalDecodingLoops += 1;
  return end;
}

bool DecodingLoop::earlyStopRequested() const { return earlyStop_.get(scope_.key()); }

DecodingResult DecodingLoop::buildResult() {
  const SpecialTokens& special = tokenizer_.specialTokens();
  DecodingInputsType& inputs = request_.inputs;
  DecodingCache cache{inputs.keyCache(), inputs.valueCache(),
                      hasAlignment_ ? std::optional(inputs.alignmentWeights()) : std::nullopt};
  const SamplingResult finished = request_.sampler.finalize(tokens_, logProbs_);
  // The loop below indexes both lists with one counter.
  if (finished.tokens.size() != finished.logProbs.size()) {
    throw WhisperError::decodingFailed("The sampler's token and log-probability lists differ in length");
  }
  const auto [start, end] = windowBounds(finished.tokens, special);

  DecodingResult result;
  std::vector<std::int64_t> textTokens;
  double sum = 0;
  // The end token is included, and so are prompt tokens from the start of transcript on.
  // Log-probabilities 0, 0, -0.4, -0.8, 0 average to -1.2 / 5 = -0.24.
  for (std::size_t i = start; i <= end; ++i) {
    result.tokens.push_back(finished.tokens[i]);
    result.tokenLogProbs.push_back({{finished.tokens[i], finished.logProbs[i]}});
    sum += finished.logProbs[i];
    // Special tokens are kept out, so the compression ratio measures the text alone.
    if (finished.tokens[i] < special.specialTokenBegin) textTokens.push_back(finished.tokens[i]);
  }
  result.avgLogProb = static_cast<float>(sum / static_cast<double>(result.tokens.size()));
  result.compressionRatio = TextUtilities::compressionRatio(textTokens);
  result.temperature = reportedTemperature();
  // Needs the tokens and log-probabilities filled in above, as it searches them.
  setLanguage(result);
  result.text = tokenizer_.decode(result.tokens);
  Logging::debug("Completed window: " + result.text);
  result.noSpeechProb = 0;
  result.cache = std::move(cache);
  result.fallback = DecodingFallback::verdict(request_.options, firstTokenTooLow_, result.noSpeechProb,
                                              result.compressionRatio, result.avgLogProb);
  result.timings = timings_;
  return result;
}

float DecodingLoop::reportedTemperature() const {
  const auto temperature = request_.sampler.samplingTemperature();
  if (!temperature) return request_.options.temperature;
  // Rounding to three decimals hides the half-precision error: 0.2 is held as about 0.19995, which
  // becomes 200 / 1000 = 0.2.
  return std::round(temperature->toFloat() * 1000.0f) / 1000.0f;
}

void DecodingLoop::setLanguage(DecodingResult& result) const {
  const auto& chosen = request_.options.language;
  if (chosen) {
    result.language = *chosen;
    // These are log-probabilities, so 0 reports the given language as certain.
    result.languageProbs = {{*chosen, 0.0f}};
    return;
  }
  // The first language token of the window names the language, with its log-probability.
  result.language = Constants::defaultLanguageCode;
  result.languageProbs = {{result.language, 0.0f}};
  const auto& languageTokens = tokenizer_.allLanguageTokens();
  for (std::size_t i = 0; i < result.tokens.size(); ++i) {
    if (!languageTokens.contains(result.tokens[i])) continue;
    // Turns "<|en|>" into "en".
    result.language = trimmingSpecialTokenCharacters(tokenText(tokenizer_, result.tokens[i]));
    // The map holds the single pair stored for this token. A language token forced by the prompt
    // has log-probability 0 unless the sampler's finalize changed it.
    result.languageProbs = {{result.language, result.tokenLogProbs[i].begin()->second}};
    break;
  }
}

}  // namespace susurra
