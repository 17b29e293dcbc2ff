/*
 * A clip is cut into overlapping windows, each is decoded to frame-stamped tokens, and the token
 * lists are merged into one from which the text and, where needed, the timings are built. The
 * streaming side is a thin layer on that path: appended audio is only gathered, and finish() sends
 * all of it through run(). Public operations take the mutex before calling run(), and the models
 * must be loaded first. The windows share one decoder, so it is reset for each of them.
 */
#include "Rivulet/asr/unified/UnifiedAsrManager.hpp"

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/longaudio/ChunkMerge.hpp"
#include "Rivulet/asr/longaudio/SeamWords.hpp"
#include "Rivulet/asr/unified/detail/UnifiedModelFiles.hpp"
#include "Rivulet/asr/unified/detail/UnifiedTimings.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet {

namespace Names = ModelNames::ParakeetUnified;

UnifiedAsrManager::UnifiedAsrManager(std::optional<platform::ModelConfiguration> configuration,
                                     UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision,
                                     FolderModelLoader modelLoader)
    : UnifiedRecognizer(
          "UnifiedOffline", configuration, config, encoderPrecision,
          // The mel front end covers a full 15 s; the windows are a little shorter.
          {.encoderFile = Names::offlineEncoderFile(encoderPrecision),
           .hubVariant = encoderPrecision == UnifiedEncoderPrecision::fp16 ? "offline-fp16" : "offline",
           .frontEndSamples = 15 * config.sampleRate,
           .name = "Parakeet Unified offline",
           .loadedNote = "15 s window, 2 s overlap"},
          std::move(modelLoader)),
      layout_{config} {}

void UnifiedAsrManager::configureVocabularyBoosting(std::shared_ptr<const TranscriptRescorer> rescorer) {
  platform::MutexLock lock(mutex_);
  const std::int64_t terms = rescorer ? rescorer->termCount() : 0;
  rescorer_ = std::move(rescorer);
  logger_.info("Vocabulary boosting configured with " + std::to_string(terms) + " terms");
}

std::vector<FrameToken> UnifiedAsrManager::transcribeWindow(std::span<const float> samples,
                                                            std::int64_t chunkStart, std::int64_t chunkEnd) {
  if (!models_.melExtractor || !models_.encoder || !models_.rnntDecoder) throw ASRError::notInitialized();
  // The front end takes 240000 samples at 16 kHz while a full layout window has 239360, so the
  // last 640 stay zero and are left out of the valid count.
  std::vector<float> window(static_cast<std::size_t>(models_.melExtractor->windowSamples()), 0.0f);
  std::copy(samples.begin() + chunkStart, samples.begin() + chunkEnd, window.begin());
  const auto features = models_.melExtractor->features(window, chunkEnd - chunkStart);
  const detail::EncodedWindow encoded = detail::encodeWindow(*models_.encoder, features);
  models_.rnntDecoder->reset();  // every window starts a hypothesis of its own
  // The layout starts windows on whole frames, so the division is exact: the second window, at
  // sample 207360, starts at frame 162 and its tokens carry clip-wide frames.
  const auto emissions =
      models_.rnntDecoder->decode(encoded.encoder, 0, encoded.frames, chunkStart / config_.frameSamples);
  std::vector<FrameToken> tokens;
  tokens.reserve(emissions.size());
  for (const auto& emission : emissions) tokens.push_back({emission.token, emission.frame, emission.prob, 0});
  return tokens;
}

std::vector<FrameToken> UnifiedAsrManager::decodedTokens(std::span<const float> samples) {
  // run() has checked the tokenizer. The two id tables depend on the vocabulary alone, so they are
  // built once for all merges.
  const Vocabulary& vocabulary = models_.tokenizer->vocabulary();
  const auto spliceSafe = spliceSafeTokenIds(vocabulary);
  const auto caseVariants = caseVariantCanonicalIds(vocabulary);
  const auto total = static_cast<std::int64_t>(samples.size());
  std::vector<FrameToken> merged;
  bool first = true;
  for (const std::int64_t start : layout_.chunkStarts(total)) {
    auto tokens = transcribeWindow(samples, start, std::min(total, start + layout_.windowSamples()));
    // A flag marks the first window, as merged may still be empty after it when nothing was
    // decoded. Empty audio has no windows and gives no tokens.
    merged = first ? std::move(tokens)
                   : mergeChunks(merged, tokens, kMergeOverlapSeconds, spliceSafe, caseVariants);
    first = false;
  }
  sortByTimestamp(merged);
  return collapseSeamWordDuplicates(merged, vocabulary, kMergeOverlapSeconds);
}

UnifiedAsrManager::TranscriptionWithTimings UnifiedAsrManager::run(std::span<const float> samples,
                                                                   bool wantTimings) {
  // Only the tokenizer is checked here; transcribeWindow() checks the rest, so an empty clip does
  // not reach that check and yields no tokens.
  if (!models_.tokenizer) throw ASRError::notInitialized();
  const std::vector<FrameToken> tokens = decodedTokens(samples);
  std::string joined;
  // Ids without a piece add nothing, here and in tokenTimings(), which keeps text and timings in
  // step.
  for (const auto& token : tokens)
    if (const auto piece = models_.tokenizer->piece(token.token)) joined += *piece;
  TranscriptionWithTimings result{detail::trimSpacesAndTabs(detail::replaceWordBoundary(joined, " ")), {}};
  const double secondsPerFrame =
      static_cast<double>(config_.frameSamples) / static_cast<double>(config_.sampleRate);
  const double clipDuration = static_cast<double>(samples.size()) / static_cast<double>(config_.sampleRate);
  // The rescorer needs timings even when the caller asked for text alone; transcribe() then drops
  // them.
  if (wantTimings || rescorer_)
    result.tokenTimings = tokenTimings(tokens, secondsPerFrame, *models_.tokenizer, clipDuration);
  if (rescorer_)
    if (const auto rescored = rescorer_->rescoreTranscript(result.text, result.tokenTimings, samples))
      result.text = rescored->text;
  return result;
}

std::string UnifiedAsrManager::transcribe(std::span<const float> samples) {
  platform::MutexLock lock(mutex_);
  return run(samples, false).text;
}

UnifiedAsrManager::TranscriptionWithTimings UnifiedAsrManager::transcribeWithTimings(
    std::span<const float> samples) {
  platform::MutexLock lock(mutex_);
  return run(samples, true);
}

std::vector<TokenTiming> UnifiedAsrManager::tokenTimings(const std::vector<FrameToken>& tokens,
                                                         double secondsPerFrame, const Tokenizer& tokenizer,
                                                         std::optional<double> clipDuration) {
  std::vector<TokenTiming> timings;
  for (const auto& token : tokens) {
    const auto piece = tokenizer.piece(token.token);
    if (!piece) continue;
    const double start = static_cast<double>(token.timestamp) * secondsPerFrame;
    detail::appendTiming(timings, {detail::replaceWordBoundary(*piece, " "), token.token, start,
                                   start + secondsPerFrame, token.confidence});
  }
  // The last frame can reach past the audio into padding. A token at 9.92 s ends at 10.0 s; a clip
  // of 9.95 s cuts that to 9.95, and one of 9.9 s to the token's own start, 9.92.
  if (clipDuration && !timings.empty() && timings.back().endTime > *clipDuration)
    timings.back().endTime = std::max(*clipDuration, timings.back().startTime);
  return timings;
}

// The buffer grows until finish(), reset() or cleanup(), since processBufferedAudio() does nothing
// here.
void UnifiedAsrManager::appendAudio(const platform::PcmBuffer& buffer) {
  const std::vector<float> converted = audioConverter_.resampleBuffer(buffer);
  platform::MutexLock lock(mutex_);
  bufferedSamples_.insert(bufferedSamples_.end(), converted.begin(), converted.end());
}

std::string UnifiedAsrManager::finish() {
  platform::MutexLock lock(mutex_);
  // run() may throw, so the buffer is emptied only after it: a later finish() can try the same
  // audio again.
  std::string text = run(bufferedSamples_, false).text;
  bufferedSamples_.clear();
  lastTranscript_ = text;
  if (partialCallback_) partialCallback_(text);
  return text;
}

void UnifiedAsrManager::reset() {
  platform::MutexLock lock(mutex_);
  bufferedSamples_.clear();
  lastTranscript_.clear();
  if (models_.rnntDecoder) models_.rnntDecoder->reset();
}

void UnifiedAsrManager::cleanup() noexcept {
  platform::MutexLock lock(mutex_);
  bufferedSamples_.clear();
  lastTranscript_.clear();
  // The rescorer stays configured; transcribing throws notInitialized until models are loaded
  // again.
  models_ = {};
  logger_.info("UnifiedAsrManager resources cleaned up");
}

// Still the previous text while new audio is being gathered.
std::string UnifiedAsrManager::getPartialTranscript() const {
  platform::MutexLock lock(mutex_);
  return lastTranscript_;
}

}  // namespace rivulet
