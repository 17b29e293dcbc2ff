/*
 * Runs a streaming recognizer from queued audio to finished text, with one mutex guarding its
 * state. process() appends samples and drainChunks() cuts them into fixed chunks, each decoded
 * and, when rescue is on, followed by the blank-span tracker. finishLocked() decodes what is left,
 * closes an open span and only then turns the collected token ids into text. Language settings
 * choose a prompt id and may also seed the decoder with a language tag. reset() begins a new
 * session with the loaded models, while cleanup() lets them go, after which process() and finish()
 * throw.
 */
#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualSwitches.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"

namespace rivulet {

// The switches are read from the environment once, here, so later changes do not reach this
// object. blankSpans_ is built from rescueRmsThreshold_, and members are initialized in
// declaration order, so the threshold must stay declared before it.
StreamingNemotronMultilingualAsrManager::StreamingNemotronMultilingualAsrManager(
    std::optional<platform::ModelConfiguration> configuration, FolderModelLoader modelLoader)
    : modelLoader_(modelLoader ? std::move(modelLoader) : platformModelLoader()),
      vadRmsThreshold_(detail::parseVadRmsThreshold(detail::environmentValue("RIVULET_VAD_RMS_THRESHOLD"))),
      vadHangoverChunks_(
          detail::parseVadHangoverChunks(detail::environmentValue("RIVULET_VAD_HANGOVER_CHUNKS"))),
      rescueRmsThreshold_(
          detail::parseRescueRmsThreshold(detail::environmentValue("RIVULET_RESCUE_RMS_THRESHOLD"))),
      blankRescueEnabled_(
          detail::parseBlankRescueEnabled(detail::environmentValue("RIVULET_DISABLE_BLANK_RESCUE"))),
      blankSpans_(rescueRmsThreshold_),
      mlConfiguration_(configuration.value_or(
          MLModelConfigurationUtils::defaultConfiguration(platform::ComputeUnits::cpuAndNeuralEngine))) {}

// Returns a copy, since a reference would be read after the lock is gone. The other getters do the
// same.
NemotronMultilingualStreamingConfig StreamingNemotronMultilingualAsrManager::config() const {
  platform::MutexLock lock(mutex_);
  return config_;
}

platform::ModelConfiguration StreamingNemotronMultilingualAsrManager::mlConfiguration() const {
  platform::MutexLock lock(mutex_);
  return mlConfiguration_;
}

StreamingNemotronMultilingualAsrManager::Counters StreamingNemotronMultilingualAsrManager::counters() const {
  platform::MutexLock lock(mutex_);
  return counters_;
}

bool StreamingNemotronMultilingualAsrManager::appendTerminalPunctuation() const {
  platform::MutexLock lock(mutex_);
  return appendTerminalPunctuation_;
}

void StreamingNemotronMultilingualAsrManager::setAppendTerminalPunctuation(bool on) {
  platform::MutexLock lock(mutex_);
  appendTerminalPunctuation_ = on;
}

void StreamingNemotronMultilingualAsrManager::setPartialCallback(PartialCallback callback) {
  platform::MutexLock lock(mutex_);
  partialCallback_ = std::move(callback);
}

// The prompt id is looked up in the current config_. With the forced prefix on, the new language's
// tag is fed into the decoder state as it stands, even in the middle of a stream.
void StreamingNemotronMultilingualAsrManager::setLanguage(const std::optional<std::string>& language) {
  platform::MutexLock lock(mutex_);
  currentPromptId_ = static_cast<std::int32_t>(config_.promptId(language));
  currentLanguageCode_ = language;
  logger_.info("Prompt id set to " + std::to_string(currentPromptId_) + " for language " +
               language.value_or("auto"));
  if (useForcedPrefix_) seedLoggingFailure();
}

// Switching this off does not undo a seed already fed: the decoder state stays until a reset.
void StreamingNemotronMultilingualAsrManager::setForcedPrefix(bool enabled) {
  platform::MutexLock lock(mutex_);
  useForcedPrefix_ = enabled;
  logger_.info(enabled ? "Forced prefix enabled" : "Forced prefix disabled");
  if (enabled) seedLoggingFailure();
}

// Seeding is an extra, so its failure is logged and does not reach the callers of setLanguage(),
// setForcedPrefix() or reset().
void StreamingNemotronMultilingualAsrManager::seedLoggingFailure() {
  try {
    applyForcedPrefixIfNeeded();
  } catch (const std::exception& error) {
    logger_.error(std::string("Forced prefix seeding failed: ") + error.what());
  }
}

bool StreamingNemotronMultilingualAsrManager::forcedPrefixEnabled() const {
  platform::MutexLock lock(mutex_);
  return useForcedPrefix_;
}

// Changes the prompt only. The language code stays, so a forced prefix still uses the one last
// given to setLanguage().
void StreamingNemotronMultilingualAsrManager::setPromptId(std::int32_t id) {
  platform::MutexLock lock(mutex_);
  currentPromptId_ = id;
}

std::int32_t StreamingNemotronMultilingualAsrManager::promptId() const {
  platform::MutexLock lock(mutex_);
  return currentPromptId_;
}

std::optional<std::string> StreamingNemotronMultilingualAsrManager::languageCode() const {
  platform::MutexLock lock(mutex_);
  return currentLanguageCode_;
}

std::optional<std::string> StreamingNemotronMultilingualAsrManager::detectedLanguage() const {
  platform::MutexLock lock(mutex_);
  return firstDetectedLanguage_;
}

std::int64_t StreamingNemotronMultilingualAsrManager::jointNoEncProjBatchedK() const {
  platform::MutexLock lock(mutex_);
  return jointNoEncProjBatchedK_;
}

// Reads models_ without locking; callers hold the mutex. The bare decoder and joint count only as
// a pair.
bool StreamingNemotronMultilingualAsrManager::hasDecodePath() const {
  return models_.decoderJoint || models_.decoderJointNoEncProj || models_.decoderJointArgmax ||
         (models_.decoder && models_.joint);
}

// Seeds the decoder with the forced language's tag token, so that the first words come out
// in that language.
void StreamingNemotronMultilingualAsrManager::applyForcedPrefixIfNeeded() {
  // Seeding needs the bare decoder, so with only a fused model loaded this returns without a
  // message.
  if (!useForcedPrefix_ || !currentLanguageCode_ || !tokenizer_ || !models_.decoder || !stream_.hState ||
      !stream_.cState)
    return;
  const std::optional<std::int64_t> id = tokenizer_->langTagTokenId(*currentLanguageCode_);
  if (!id) {
    logger_.info("Forced prefix: no lang-tag token for " + *currentLanguageCode_ + "; skipping seed");
    return;
  }
  // Runs a single decoder step: one token, length 1, starting from the current state.
  const platform::DictionaryFeatureProvider out =
      models_.decoder->prediction(platform::DictionaryFeatureProvider(
          {{"token", detail::int32Filled({1, 1}, static_cast<std::int32_t>(*id))},
           {"token_length", detail::int32Filled({1}, 1)},
           {"h_in", *stream_.hState},
           {"c_in", *stream_.cState}}));
  auto h = out.featureValue("h_out");
  auto c = out.featureValue("c_out");
  // Both outputs are checked before either is stored, so the state is never half old and half new.
  if (!h || !c) {
    logger_.warning("Forced prefix: decoder did not return h_out/c_out; skipping");
    return;
  }
  stream_.hState = std::move(*h);
  stream_.cState = std::move(*c);
  // The last token must agree with the state it produced, or the next step would continue from a
  // different token.
  stream_.lastToken = static_cast<std::int32_t>(*id);
  // A language found earlier is kept; otherwise the forced one is what detectedLanguage() reports
  // from now on.
  if (!firstDetectedLanguage_) firstDetectedLanguage_ = currentLanguageCode_;
  logger_.info("Forced prefix: seeded decoder with lang-tag token id " + std::to_string(*id) + " for " +
               *currentLanguageCode_);
}

void StreamingNemotronMultilingualAsrManager::resetStates() {
  resetStatesForRescue();
  resetRescueState();
}

// Fresh caches and decoder state; the rescue bookkeeping stays.
void StreamingNemotronMultilingualAsrManager::resetStatesForRescue() {
  stream_.restart(config_);
  // A stateful encoder gets a new state object, because its memory of past audio lives there and
  // not in the caches restarted above.
  if (models_.encoder && !models_.encoder->modelDescription().states.empty())
    encoderState_ = models_.encoder->makeState();
  stream_.cacheLen->setValue(0, 1);
  // Work done ahead belongs to the stream just dropped and must not be taken for the new one's.
  prefetchedMel_.reset();
  prefetchedEncoded_.reset();
  prefetchedEncoderProj_.reset();
}

// Order matters. The detected language is cleared before seeding, which may fill it again, and the
// states are restarted before seeding, since a restart afterwards would wipe the seed. The
// vocabulary terms survive; only their match state goes.
void StreamingNemotronMultilingualAsrManager::resetSession() {
  audioBuffer_.clear();
  audioBufferOffset_ = 0;
  session_.clear();
  firstDetectedLanguage_.reset();
  if (vocabularyBias_) vocabularyBias_->resetMatchState();
  try {
    resetStates();
  } catch (const std::exception& error) {
    logger_.error(std::string("Failed to reset states: ") + error.what());
  }
  if (useForcedPrefix_) seedLoggingFailure();
}

void StreamingNemotronMultilingualAsrManager::reset() {
  platform::MutexLock lock(mutex_);
  resetSession();
}

// The session is reset while the models are still there, then they are released. The language, the
// prompt id and the forced-prefix switch are kept.
void StreamingNemotronMultilingualAsrManager::cleanup() noexcept {
  platform::MutexLock lock(mutex_);
  resetSession();
  melExtractor_.reset();
  prefetchMelExtractor_.reset();
  models_ = {};
  tokenizer_.reset();
  stream_.release();
  logger_.info("StreamingNemotronMultilingualAsrManager resources cleaned up");
}

// Only queues the samples. A later process() call decodes them together with its own, even when
// that call brings none.
void StreamingNemotronMultilingualAsrManager::appendAudio(const platform::PcmBuffer& buffer) {
  const std::vector<float> samples = audioConverter_.resampleBuffer(buffer);
  platform::MutexLock lock(mutex_);
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
}

std::string StreamingNemotronMultilingualAsrManager::process(const platform::PcmBuffer& buffer) {
  const std::vector<float> samples = audioConverter_.resampleBuffer(buffer);
  return process(samples);
}

// The check comes before the append, so a refused call leaves the buffer as it was. The returned
// string is always empty; text comes from getPartialTranscript() and finish().
std::string StreamingNemotronMultilingualAsrManager::process(std::span<const float> samples) {
  platform::MutexLock lock(mutex_);
  if (!melExtractor_ || !models_.encoder || !hasDecodePath()) throw ASRError::notInitialized();
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
  drainChunks();
  return "";
}

// The last condition keeps chunks decoded during a rescue from starting another one.
bool StreamingNemotronMultilingualAsrManager::rescueTracking() const {
  return blankRescueEnabled_ && rescueRmsThreshold_ > 0 && !inBlankRescue_;
}

// Decodes one chunk and, when the rescue watches, tracks its energetic spans.
void StreamingNemotronMultilingualAsrManager::decodeTrackedChunk(std::span<const float> chunk,
                                                                 std::optional<std::vector<float>> next,
                                                                 bool last) {
  const bool tracking = rescueTracking();
  processChunk(chunk, std::move(next), last);
  if (!tracking) return;
  // The callback may run before follow() returns, still under the mutex the caller holds, so
  // rescueSpan() must not lock it again.
  blankSpans_.follow(chunk, [this](NemotronBlankSpanTracker::Span span)
                                QUEDRA_REQUIRES(mutex_) { rescueSpan(std::move(span)); });
}

void StreamingNemotronMultilingualAsrManager::drainChunks() {
  // The buffer is read again after every chunk; the consumed prefix goes in one move once
  // it is longer than 16 chunks.
  for (;;) {
    // Example with a chunk of 100 and 250 samples waiting: the first pass decodes 0 to 99 and
    // hands over 100 to 199 as the next chunk, the second decodes 100 to 199 with no next, and the
    // last 50 wait for more audio.
    const std::int64_t chunk = config_.chunkSamples();
    const auto available = static_cast<std::int64_t>(audioBuffer_.size()) - audioBufferOffset_;
    if (available < chunk) return;
    const std::vector<float> samples(audioBuffer_.begin() + audioBufferOffset_,
                                     audioBuffer_.begin() + audioBufferOffset_ + chunk);
    std::optional<std::vector<float>> next;
    if (available >= 2 * chunk)
      next.emplace(audioBuffer_.begin() + audioBufferOffset_ + chunk,
                   audioBuffer_.begin() + audioBufferOffset_ + 2 * chunk);
    decodeTrackedChunk(samples, std::move(next), false);
    // Advanced only after decoding, so if that throws, the chunk is still in the buffer for the
    // next call.
    audioBufferOffset_ += chunk;
    // Erasing after each chunk would move the whole remainder every time. With a chunk of 100 the
    // first erase comes at offset 1700.
    if (audioBufferOffset_ > 16 * chunk) {
      audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + audioBufferOffset_);
      audioBufferOffset_ = 0;
    }
  }
}

std::string StreamingNemotronMultilingualAsrManager::finish() { return finishWithTokenTimings().first; }

std::pair<std::string, std::vector<TokenTiming>>
StreamingNemotronMultilingualAsrManager::finishWithTokenTimings() {
  platform::MutexLock lock(mutex_);
  return finishLocked();
}

std::pair<std::string, std::vector<TokenTiming>> StreamingNemotronMultilingualAsrManager::finishLocked() {
  if (!tokenizer_ || !melExtractor_ || !models_.encoder || !hasDecodePath()) throw ASRError::notInitialized();
  const std::int64_t chunk = config_.chunkSamples();
  const std::int64_t pending = static_cast<std::int64_t>(audioBuffer_.size()) - audioBufferOffset_;
  if (pending > 0 && pending < chunk && StreamingAsrUtils::takesLastChunkAtTrueLength(*models_.encoder)) {
    // The chunk the stream ends in runs at its true length, as the publisher runs it.
    const std::int64_t hops = pending / melExtractor_->hopLength() * melExtractor_->hopLength();
    // Fewer samples than one hop are not decoded. With a hop of 160, 1000 pending samples give
    // hops = 960, while 100 give 0.
    if (hops > 0) {
      const std::vector<float> last(audioBuffer_.begin() + audioBufferOffset_, audioBuffer_.end());
      decodeTrackedChunk(last, std::nullopt, true);
    }
    // The part beyond the last whole hop, 40 samples in that example, stays at the front of the
    // buffer for the audio that follows.
    audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + audioBufferOffset_ + hops);
    audioBufferOffset_ = 0;
  } else if (pending > 0) {
    // Without true-length support the remainder is padded with silence to a full chunk, which is
    // why it is not passed as a last one.
    if (pending < chunk) audioBuffer_.resize(static_cast<std::size_t>(audioBufferOffset_ + chunk), 0.0f);
    const std::vector<float> last(audioBuffer_.begin() + audioBufferOffset_,
                                  audioBuffer_.begin() + audioBufferOffset_ + chunk);
    decodeTrackedChunk(last, std::nullopt, false);
    audioBuffer_.clear();
    audioBufferOffset_ = 0;
  }
  // A span still open when the audio ends is closed here. This must precede decodeAccumulated(),
  // or tokens recovered by the rescue would miss the returned text.
  if (blankRescueEnabled_ && rescueRmsThreshold_ > 0)
    if (std::optional<NemotronBlankSpanTracker::Span> span = blankSpans_.close())
      rescueSpan(std::move(*span));
  NemotronMultilingualDecoded decoded = decodeAccumulated();
  if (!firstDetectedLanguage_) firstDetectedLanguage_ = decoded.detectedLanguage;
  // The counts are taken before finishUtterance() closes the utterance, the timings after it.
  // Encoder and decoder states are not reset here, and the detected language stays until reset().
  lastFinish_ = {static_cast<std::int64_t>(session_.tokenIds.size()),
                 firstDetectedLanguage_ ? firstDetectedLanguage_ : decoded.detectedLanguage,
                 session_.processedChunks};
  session_.finishUtterance();
  // Otherwise the first word of the next utterance could be boosted as the rest of a term begun in
  // this one.
  if (vocabularyBias_) vocabularyBias_->resetMatchState();
  std::string text = appendTerminalPunctuation_
                         ? tidyTerminalPunctuation(decoded.text, lastFinish_.detectedLanguage)
                         : decoded.text;
  return {std::move(text), session_.lastFinishTimings};
}

// Decodes the whole list of ids on each call and needs a tokenizer, which both callers here check
// first.
NemotronMultilingualDecoded StreamingNemotronMultilingualAsrManager::decodeAccumulated() const {
  return tokenizer_->decode(session_.tokenIds);
}

StreamingNemotronMultilingualAsrManager::DecodeStats
StreamingNemotronMultilingualAsrManager::lastDecodeStats() const {
  platform::MutexLock lock(mutex_);
  return lastFinish_;
}

// Not const, because the first decoded language found here is remembered for detectedLanguage().
std::string StreamingNemotronMultilingualAsrManager::getPartialTranscript() {
  platform::MutexLock lock(mutex_);
  if (!tokenizer_) return "";
  NemotronMultilingualDecoded decoded = decodeAccumulated();
  if (!firstDetectedLanguage_) firstDetectedLanguage_ = decoded.detectedLanguage;
  return decoded.text;
}

std::vector<TokenTiming> StreamingNemotronMultilingualAsrManager::getTokenTimings() const {
  platform::MutexLock lock(mutex_);
  return session_.timings;
}

// Includes samples already consumed but not yet erased; subtract bufferOffset() for those still
// waiting. The two calls lock separately, so the pair may straddle a change.
std::size_t StreamingNemotronMultilingualAsrManager::bufferedSampleCount() const {
  platform::MutexLock lock(mutex_);
  return audioBuffer_.size();
}

std::int64_t StreamingNemotronMultilingualAsrManager::bufferOffset() const {
  platform::MutexLock lock(mutex_);
  return audioBufferOffset_;
}

std::int64_t StreamingNemotronMultilingualAsrManager::processedChunks() const {
  platform::MutexLock lock(mutex_);
  return session_.processedChunks;
}

// Example: " hello world " becomes "Hello world.", and "你好" with language "zh-CN" becomes "你好。".
std::string StreamingNemotronMultilingualAsrManager::tidyTerminalPunctuation(
    const std::string& text, const std::optional<std::string>& language) {
  const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(text);
  // Indices count UTF-16 units, so moveIndex32() is used to step over whole code points without
  // splitting a surrogate pair.
  std::int32_t begin = 0, end = whole.length();
  while (begin < end && u_isUWhiteSpace(whole.char32At(begin))) begin = whole.moveIndex32(begin, 1);
  while (end > begin) {
    const std::int32_t previous = whole.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(whole.char32At(previous))) break;
    end = previous;
  }
  // Blank text is returned as it came, spaces included, and never turns into a lone full stop.
  if (begin == end) return text;
  // This is a view into whole's buffer, not a copy, so whole must outlive it unchanged.
  const icu::UnicodeString trimmed = whole.tempSubStringBetween(begin, end);
  const std::int32_t firstEnd = trimmed.moveIndex32(0, 1);
  // The first character is handled apart because upper-casing can lengthen it, as "ß" becomes
  // "SS". The root locale makes "i" become "I" whatever the system's language.
  icu::UnicodeString first = trimmed.tempSubStringBetween(0, firstEnd);
  first.toUpper(icu::Locale::getRoot());
  icu::UnicodeString result = first + trimmed.tempSubStringBetween(firstEnd);
  const UChar32 last = trimmed.char32At(trimmed.moveIndex32(trimmed.length(), -1));
  static const std::u32string kTerminals = U".!?\u3002\uFF01\uFF1F\u2026";
  std::string out;
  result.toUTF8String(out);
  if (kTerminals.find(static_cast<char32_t>(last)) != std::u32string::npos) return out;
  // Compares the beginning only, so "zh-CN" and "ja-JP" match. Without a language the plain full
  // stop is used.
  const bool cjk = language && (language->rfind("zh", 0) == 0 || language->rfind("ja", 0) == 0);
  return out + (cjk ? "\xE3\x80\x82" : ".");
}

}  // namespace rivulet
