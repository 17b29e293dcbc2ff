/*
 * Appended samples queue in samples_, addressed by global sample position. Each processing call
 * lets the windower plan windows, runs each one zero-padded through features, encoder and decoder,
 * and then trims the queue. Without a rescorer the decoded pieces go straight into the transcript;
 * with one they wait as timings, next to a second copy of the audio, until a segment is cut,
 * rescored and committed. Public operations take the mutex and the private helpers expect it held.
 * Models must be loaded before processing, and reset() is needed between two streams.
 */
#include "Rivulet/asr/unified/StreamingUnifiedAsrManager.hpp"

#include <algorithm>
#include <utility>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/unified/detail/UnifiedModelFiles.hpp"
#include "Rivulet/asr/unified/detail/UnifiedTimings.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet {

namespace Names = ModelNames::ParakeetUnified;

StreamingUnifiedAsrManager::StreamingUnifiedAsrManager(
    std::optional<platform::ModelConfiguration> configuration, UnifiedConfig config,
    UnifiedEncoderPrecision encoderPrecision, FolderModelLoader modelLoader)
    : UnifiedRecognizer("UnifiedStreaming", configuration, config, encoderPrecision,
                        {.encoderFile = Names::streamingEncoderFile(encoderPrecision, config.contextSuffix()),
                         .hubVariant = encoderPrecision == UnifiedEncoderPrecision::fp16
                                           ? std::optional<std::string>("fp16")
                                           : std::nullopt,
                         .frontEndSamples = config.windowSamples(),
                         .name = "Parakeet Unified",
                         .loadedNote = "latency " + std::to_string(config.latencyMs()) + "ms"},
                        std::move(modelLoader)),
      windower_(config) {}

std::string StreamingUnifiedAsrManager::displayName() const {
  return "Parakeet Unified 0.6B (" + std::to_string(config_.latencyMs()) + "ms)";
}

void StreamingUnifiedAsrManager::configureVocabularyBoosting(
    std::shared_ptr<const TranscriptRescorer> rescorer) {
  platform::MutexLock lock(mutex_);
  const std::int64_t terms = rescorer ? rescorer->termCount() : 0;
  rescorer_ = std::move(rescorer);
  vocabAudio_.clear();
  // The kept audio restarts at the end of what has been appended. Tokens still to be decoded from
  // older audio then start before it, so their segment is committed without rescoring.
  vocabAudioGlobalStart_ = samplesGlobalStart_ + static_cast<std::int64_t>(samples_.size());
  // Once a rescorer is set, currentTranscript() reads only rescoredTranscript_ and the pending
  // timings, so earlier text has to move there.
  rescoredTranscript_ += transcriptCache_;
  transcriptCache_.clear();
  logger_.info("Vocabulary boosting configured with " + std::to_string(terms) + " terms");
}

void StreamingUnifiedAsrManager::appendAudio(const platform::PcmBuffer& buffer) {
  const std::vector<float> converted = audioConverter_.resampleBuffer(buffer);
  appendSamples(converted);
}

void StreamingUnifiedAsrManager::appendSamples(std::span<const float> samples) {
  platform::MutexLock lock(mutex_);
  samples_.insert(samples_.end(), samples.begin(), samples.end());
  // A segment may need 15 s or more of audio, while samples_ is trimmed to about a window behind
  // the consumed position, hence the second copy.
  if (rescorer_) vocabAudio_.insert(vocabAudio_.end(), samples.begin(), samples.end());
}

void StreamingUnifiedAsrManager::requireLoaded(bool needTokenizer) const {
  if (!models_.melExtractor || !models_.encoder || !models_.decoder || !models_.jointDecision ||
      !models_.rnntDecoder || (needTokenizer && !models_.tokenizer))
    throw ASRError::notInitialized();
}

void StreamingUnifiedAsrManager::processBufferedAudio() {
  platform::MutexLock lock(mutex_);
  requireLoaded(false);
  runWindows(false);
  maybeRescoreSegment(false);
}

std::string StreamingUnifiedAsrManager::finish() {
  platform::MutexLock lock(mutex_);
  requireLoaded(true);
  // The final flag lets the tail be planned; the forced rescore then commits every pending timing,
  // the last word included.
  runWindows(true);
  maybeRescoreSegment(true);
  return currentTranscript();
}

void StreamingUnifiedAsrManager::runWindows(bool isFinal) {
  while (const auto plan = windower_.nextWindow(
             samplesGlobalStart_ + static_cast<std::int64_t>(samples_.size()), isFinal)) {
    processWindow(*plan);
    trimSamples();
  }
}

void StreamingUnifiedAsrManager::processWindow(const UnifiedStreamingWindower::WindowPlan& plan) {
  const std::int64_t localStart = plan.startSample - samplesGlobalStart_;
  const std::int64_t localEnd = plan.endSample - samplesGlobalStart_;
  if (localStart < 0 || localEnd > static_cast<std::int64_t>(samples_.size()))
    throw ASRError::processingFailed("Streaming window out of range (trimmed too aggressively)");
  // Zeros fill up a plan shorter than the window, and the count of real samples goes along to keep
  // them out of the normalisation. A plan may span at most windowSamples().
  std::vector<float> window(static_cast<std::size_t>(config_.windowSamples()), 0.0f);
  std::copy(samples_.begin() + localStart, samples_.begin() + localEnd, window.begin());
  const UnifiedMelExtractor::Features features =
      models_.melExtractor->features(window, localEnd - localStart);
  const detail::EncodedWindow encoded = detail::encodeWindow(*models_.encoder, features);

  // Both bounds are frames within this window. With 100 encoded frames, 7 of look-ahead,
  // startFrame 50 and decodedFrames 130, frames 80 to 92 are decoded and decodedFrames becomes
  // 143, where the next window picks up.
  const std::int64_t decodeEnd = encoded.frames - plan.rightContextFrames;
  const std::int64_t decodeStart = windower_.decodedFrames - plan.startFrame;
  if (decodeStart < 0 || decodeStart >= decodeEnd) return;
  windower_.decodedFrames = plan.startFrame + decodeEnd;
  const auto emissions =
      models_.rnntDecoder->decode(encoded.encoder, decodeStart, decodeEnd, plan.startFrame);

  const double secondsPerFrame =
      static_cast<double>(config_.frameSamples) / static_cast<double>(config_.sampleRate);
  for (const auto& emission : emissions) {
    const auto piece = models_.tokenizer ? models_.tokenizer->piece(emission.token) : std::nullopt;
    if (!piece) continue;
    const double start = static_cast<double>(emission.frame) * secondsPerFrame;
    const TokenTiming timing{detail::replaceWordBoundary(*piece, " "), emission.token, start,
                             start + secondsPerFrame, emission.prob};
    detail::appendTiming(pendingTokenTimings_, timing);
    // With a rescorer the text is rebuilt from the timings, as a commit may still change it.
    if (rescorer_)
      detail::appendTiming(vocabTimings_, timing);
    else
      transcriptCache_ += timing.token;
  }
  if (!emissions.empty() && partialCallback_) partialCallback_(currentTranscript());
}

void StreamingUnifiedAsrManager::trimSamples() {
  // One full window behind the consumed position stays for the next plan to reach back into. With
  // a window of 100000, 250000 consumed and a queue starting at 90000, 60000 samples go and the
  // queue starts at 150000.
  const std::int64_t keepFrom = windower_.consumedSamples - config_.windowSamples();
  if (samplesGlobalStart_ >= keepFrom) return;
  const std::int64_t drop = keepFrom - samplesGlobalStart_;
  if (drop > static_cast<std::int64_t>(samples_.size())) return;
  samples_.erase(samples_.begin(), samples_.begin() + drop);
  samplesGlobalStart_ = keepFrom;
}

void StreamingUnifiedAsrManager::maybeRescoreSegment(bool force) {
  if (!rescorer_) return;
  const auto window = static_cast<std::size_t>(config_.windowSamples());
  // No token is pending, so older audio has nothing to check; one window stays because tokens of
  // recent audio may be decoded later.
  if (vocabTimings_.empty()) {
    if (vocabAudio_.size() > window) dropVocabAudio(static_cast<std::int64_t>(vocabAudio_.size() - window));
    return;
  }
  if (!force && static_cast<double>(vocabAudio_.size()) <
                    kVocabSegmentSeconds * static_cast<double>(config_.sampleRate))
    return;
  const auto cut = unifiedVocabSegmentCut(vocabTimings_, force);
  if (!cut) return;
  const std::vector<TokenTiming> segment(vocabTimings_.begin(),
                                         vocabTimings_.begin() + static_cast<std::ptrdiff_t>(*cut));
  std::string segmentText;
  for (const auto& timing : segment) segmentText += timing.token;
  const auto local = unifiedSegmentLocalTimings(
      segment, static_cast<double>(vocabAudioGlobalStart_) / static_cast<double>(config_.sampleRate));
  // The raw text stands unless the rescorer answers. Segments are joined without a separator, so a
  // leading space is put in front of its text, or two words would run together.
  std::string committed = segmentText;
  if (local.size() == segment.size()) {
    // Only a segment that lies wholly within the kept audio can be checked against it.
    if (const auto output = rescorer_->rescoreTranscript(segmentText, local, vocabAudio_))
      committed = (segmentText.starts_with(' ') ? " " : "") + output->text;
  }
  rescoredTranscript_ += committed;
  vocabTimings_.erase(vocabTimings_.begin(), vocabTimings_.begin() + static_cast<std::ptrdiff_t>(*cut));
  if (!vocabTimings_.empty()) {
    // Audio is kept from 1 s before the next pending token: at 14.5 s that is sample 216000, and
    // audio held from 16000 loses 200000 samples.
    const auto keepFrom = static_cast<std::int64_t>((vocabTimings_.front().startTime - kVocabPreRollSeconds) *
                                                    static_cast<double>(config_.sampleRate));
    if (vocabAudioGlobalStart_ < keepFrom)
      dropVocabAudio(
          std::min(static_cast<std::int64_t>(vocabAudio_.size()), keepFrom - vocabAudioGlobalStart_));
  } else {
    // Reached only when forced, as an unforced cut leaves at least one timing.
    dropVocabAudio(static_cast<std::int64_t>(vocabAudio_.size()));
  }
  // An unchanged commit only moves text from the timings to the transcript, which gives the
  // callback nothing new.
  if (committed != segmentText && partialCallback_) partialCallback_(currentTranscript());
}

// Timings are made local by subtracting the start, so it must advance with every erase. The count
// may not exceed the buffer size.
void StreamingUnifiedAsrManager::dropVocabAudio(std::int64_t count) {
  if (count <= 0) return;
  vocabAudio_.erase(vocabAudio_.begin(), vocabAudio_.begin() + count);
  vocabAudioGlobalStart_ += count;
}

std::string StreamingUnifiedAsrManager::currentTranscript() const {
  if (!rescorer_) return detail::trimSpacesAndTabs(transcriptCache_);
  // The pending tokens follow unrescored, so the tail of a partial may still change. Trimming
  // touches just the returned copy; stored leading spaces separate the words.
  std::string text = rescoredTranscript_;
  for (const auto& timing : vocabTimings_) text += timing.token;
  return detail::trimSpacesAndTabs(text);
}

std::string StreamingUnifiedAsrManager::getPartialTranscript() const {
  platform::MutexLock lock(mutex_);
  return currentTranscript();
}

// Empties the list that consumeWordTimings() draws on too, so a token is reported through one of
// them only.
std::vector<TokenTiming> StreamingUnifiedAsrManager::consumeTokenTimings() {
  platform::MutexLock lock(mutex_);
  return std::exchange(pendingTokenTimings_, {});
}

std::vector<WordTiming> StreamingUnifiedAsrManager::consumeWordTimings() {
  platform::MutexLock lock(mutex_);
  return buildWordTimings(std::exchange(pendingTokenTimings_, {}));
}

// Queue, windower and kept audio count global positions and must restart at 0 together, or the
// next plan would miss the queue. The rescorer stays configured.
void StreamingUnifiedAsrManager::resetStream() {
  samples_.clear();
  samplesGlobalStart_ = 0;
  windower_ = UnifiedStreamingWindower(config_);
  transcriptCache_.clear();
  pendingTokenTimings_.clear();
  rescoredTranscript_.clear();
  vocabTimings_.clear();
  vocabAudio_.clear();
  vocabAudioGlobalStart_ = 0;
}

void StreamingUnifiedAsrManager::reset() {
  platform::MutexLock lock(mutex_);
  resetStream();
  // The hypothesis lives in the decoder and would otherwise carry over into the next stream;
  // before loading there is none.
  if (models_.rnntDecoder) models_.rnntDecoder->reset();
}

void StreamingUnifiedAsrManager::cleanup() noexcept {
  platform::MutexLock lock(mutex_);
  resetStream();
  models_ = {};
  logger_.info("StreamingUnifiedAsrManager resources cleaned up");
}

std::optional<std::size_t> unifiedVocabSegmentCut(const std::vector<TokenTiming>& timings, bool force) {
  if (timings.empty()) return std::nullopt;
  if (force) return timings.size();
  // Stops at index 1, so a cut never commits zero timings. For " hel", "lo", " wor", "ld" it
  // returns 2: the last word may still grow and stays pending.
  for (std::size_t i = timings.size(); i-- > 1;)
    if (timings[i].token.starts_with(' ')) return i;
  return std::nullopt;
}

// A result shorter than the input tells the caller that the segment began before its audio. With a
// start of 10.0, a token at 9.9 is dropped and one at 10.5 moves to 0.5.
std::vector<TokenTiming> unifiedSegmentLocalTimings(const std::vector<TokenTiming>& timings,
                                                    double segmentStartSeconds) {
  std::vector<TokenTiming> local;
  for (const auto& timing : timings) {
    if (timing.startTime < segmentStartSeconds) continue;
    TokenTiming moved = timing;
    moved.startTime -= segmentStartSeconds;
    moved.endTime = std::max(0.0, timing.endTime - segmentStartSeconds);
    local.push_back(std::move(moved));
  }
  return local;
}

}  // namespace rivulet
