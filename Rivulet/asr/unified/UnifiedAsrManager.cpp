#include "Rivulet/asr/unified/UnifiedAsrManager.hpp"

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/longaudio/ChunkMerge.hpp"
#include "Rivulet/asr/longaudio/SeamWords.hpp"
#include "Rivulet/asr/unified/detail/UnifiedModelFiles.hpp"
#include "Rivulet/asr/unified/detail/UnifiedTimings.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

namespace Names = ModelNames::ParakeetUnified;

UnifiedAsrManager::UnifiedAsrManager(std::optional<platform::ModelConfiguration> configuration,
                                     UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision,
                                     FolderModelLoader modelLoader)
    : config_(config),
      encoderPrecision_(encoderPrecision),
      layout_{config},
      modelLoader_(modelLoader ? std::move(modelLoader) : platformModelLoader()),
      mlConfiguration_(configuration.value_or(detail::defaultUnifiedConfiguration())) {}

void UnifiedAsrManager::loadModels(const std::filesystem::path& folder) {
  platform::MutexLock lock(mutex_);
  loadFolder(folder);
}

void UnifiedAsrManager::loadFolder(const std::filesystem::path& folder) {
  logger_.info("Loading Parakeet Unified offline CoreML models from " + folder.string() + "...");
  const platform::ModelConfiguration cpu = detail::cpuOnly(mlConfiguration_);
  encoder_ = detail::loadUnifiedEncoder(modelLoader_, folder / Names::offlineEncoderFile(encoderPrecision_),
                                        encoderPrecision_, mlConfiguration_, logger_);
  decoder_ = modelLoader_(folder / Names::decoderFile, cpu);
  jointDecision_ = modelLoader_(folder / Names::jointDecisionFile, cpu);
  tokenizer_ = std::make_shared<const Tokenizer>(folder / Names::vocab);
  rnntDecoder_ = std::make_unique<UnifiedRnntDecoder>(decoder_, jointDecision_, config_);
  // The mel front end covers a full 15 s; the windows are a little shorter.
  melExtractor_ = std::make_unique<UnifiedMelExtractor>(config_.melFeatures, 15 * config_.sampleRate);
  logger_.info("Parakeet Unified offline models loaded (15 s window, 2 s overlap).");
}

void UnifiedAsrManager::loadModels(const std::optional<std::filesystem::path>& modelsDirectory,
                                   const std::optional<platform::ModelConfiguration>& configuration,
                                   const ProgressHandler& progressHandler) {
  platform::MutexLock lock(mutex_);
  if (configuration) mlConfiguration_ = *configuration;
  const std::filesystem::path root =
      modelsDirectory.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
  const Repo repo = Repo::parakeetUnified;
  const ModelNameSet required{Names::offlineEncoderFile(encoderPrecision_), std::string(Names::decoderFile),
                              std::string(Names::jointDecisionFile), std::string(Names::vocab)};
  const std::string variant = encoderPrecision_ == UnifiedEncoderPrecision::fp16 ? "offline-fp16" : "offline";
  ModelHub::loadWithRecovery(repo, root, required, variant, DownloadConfig::defaults(), progressHandler,
                             [&]()
                                 QUEDRA_NO_THREAD_SAFETY_ANALYSIS { loadFolder(root / repo.folderName()); });
}

void UnifiedAsrManager::configureVocabularyBoosting(std::shared_ptr<const TranscriptRescorer> rescorer) {
  platform::MutexLock lock(mutex_);
  const std::int64_t terms = rescorer ? rescorer->termCount() : 0;
  rescorer_ = std::move(rescorer);
  logger_.info("Vocabulary boosting configured with " + std::to_string(terms) + " terms");
}

std::vector<FrameToken> UnifiedAsrManager::transcribeWindow(std::span<const float> samples,
                                                            std::int64_t chunkStart, std::int64_t chunkEnd) {
  if (!melExtractor_ || !encoder_ || !rnntDecoder_) throw ASRError::notInitialized();
  std::vector<float> window(static_cast<std::size_t>(melExtractor_->windowSamples()), 0.0f);
  std::copy(samples.begin() + chunkStart, samples.begin() + chunkEnd, window.begin());
  const auto features = melExtractor_->features(window, chunkEnd - chunkStart);
  const detail::EncodedWindow encoded = detail::encodeWindow(*encoder_, features);
  rnntDecoder_->reset();  // every window starts a hypothesis of its own
  const auto emissions =
      rnntDecoder_->decode(encoded.encoder, 0, encoded.frames, chunkStart / config_.frameSamples);
  std::vector<FrameToken> tokens;
  tokens.reserve(emissions.size());
  for (const auto& emission : emissions) tokens.push_back({emission.token, emission.frame, emission.prob, 0});
  return tokens;
}

std::vector<FrameToken> UnifiedAsrManager::decodedTokens(std::span<const float> samples) {
  const Vocabulary& vocabulary = tokenizer_->vocabulary();
  const auto spliceSafe = spliceSafeTokenIds(vocabulary);
  const auto caseVariants = caseVariantCanonicalIds(vocabulary);
  const auto total = static_cast<std::int64_t>(samples.size());
  std::vector<FrameToken> merged;
  bool first = true;
  for (const std::int64_t start : layout_.chunkStarts(total)) {
    auto tokens = transcribeWindow(samples, start, std::min(total, start + layout_.windowSamples()));
    merged = first ? std::move(tokens)
                   : mergeChunks(merged, tokens, kMergeOverlapSeconds, spliceSafe, caseVariants);
    first = false;
  }
  sortByTimestamp(merged);
  return collapseSeamWordDuplicates(merged, vocabulary, kMergeOverlapSeconds);
}

UnifiedAsrManager::TranscriptionWithTimings UnifiedAsrManager::run(std::span<const float> samples,
                                                                   bool wantTimings) {
  if (!tokenizer_) throw ASRError::notInitialized();
  const std::vector<FrameToken> tokens = decodedTokens(samples);
  std::string joined;
  for (const auto& token : tokens)
    if (const auto piece = tokenizer_->piece(token.token)) joined += *piece;
  TranscriptionWithTimings result{detail::trimSpacesAndTabs(detail::replaceWordBoundary(joined, " ")), {}};
  const double secondsPerFrame =
      static_cast<double>(config_.frameSamples) / static_cast<double>(config_.sampleRate);
  const double clipDuration = static_cast<double>(samples.size()) / static_cast<double>(config_.sampleRate);
  if (wantTimings || rescorer_)
    result.tokenTimings = tokenTimings(tokens, secondsPerFrame, *tokenizer_, clipDuration);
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
  if (clipDuration && !timings.empty() && timings.back().endTime > *clipDuration)
    timings.back().endTime = std::max(*clipDuration, timings.back().startTime);
  return timings;
}

void UnifiedAsrManager::appendAudio(const platform::PcmBuffer& buffer) {
  const std::vector<float> converted = audioConverter_.resampleBuffer(buffer);
  platform::MutexLock lock(mutex_);
  bufferedSamples_.insert(bufferedSamples_.end(), converted.begin(), converted.end());
}

std::string UnifiedAsrManager::finish() {
  platform::MutexLock lock(mutex_);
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
  if (rnntDecoder_) rnntDecoder_->reset();
}

void UnifiedAsrManager::cleanup() noexcept {
  platform::MutexLock lock(mutex_);
  bufferedSamples_.clear();
  lastTranscript_.clear();
  encoder_.reset();
  decoder_.reset();
  jointDecision_.reset();
  rnntDecoder_.reset();
  melExtractor_.reset();
  tokenizer_.reset();
  logger_.info("UnifiedAsrManager resources cleaned up");
}

void UnifiedAsrManager::setPartialTranscriptCallback(TranscriptCallback callback) {
  platform::MutexLock lock(mutex_);
  partialCallback_ = std::move(callback);
}

std::string UnifiedAsrManager::getPartialTranscript() const {
  platform::MutexLock lock(mutex_);
  return lastTranscript_;
}

}  // namespace rivulet
