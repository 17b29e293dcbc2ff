// The offline Parakeet Unified recognizer: a clip is cut into windows of just under 15 s
// that overlap by 2 s, each window is encoded and decoded from a fresh decoder state, and
// the windows' tokens are stitched with the long-audio merge. As a streaming engine it
// buffers the audio and transcribes all of it at finish().
//
// Thread-safe: operations run one at a time. The partial callback is called from inside
// finish() and must not call back into this recognizer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/asr/StreamingAsrManager.hpp"
#include "Rivulet/asr/TranscriptRescorer.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/asr/streaming/UnifiedConfig.hpp"
#include "Rivulet/asr/unified/UnifiedBatchLayout.hpp"
#include "Rivulet/asr/unified/UnifiedModels.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/models/UnifiedEncoderPrecision.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class UnifiedAsrManager final : public StreamingAsrManager {
 public:
  struct TranscriptionWithTimings {
    std::string text;
    std::vector<TokenTiming> tokenTimings;
  };

  static constexpr double kMergeOverlapSeconds = 2.0;

  UnifiedAsrManager(std::optional<platform::ModelConfiguration> configuration, UnifiedConfig config,
                    UnifiedEncoderPrecision encoderPrecision,
                    FolderModelLoader modelLoader = platformModelLoader());
  UnifiedAsrManager(const UnifiedAsrManager&) = delete;
  UnifiedAsrManager& operator=(const UnifiedAsrManager&) = delete;

  std::string displayName() const override { return "Parakeet Unified 0.6B (offline 15s batch)"; }

  // Loads the offline encoder of the precision, the decoder and joint (CPU only) and
  // "vocab.json". Throws the loader's and tokenizer's errors; what loaded before stays.
  void loadModels(const std::filesystem::path& folder);
  void loadModels(const std::optional<std::filesystem::path>& modelsDirectory,
                  const std::optional<platform::ModelConfiguration>& configuration,
                  const ProgressHandler& progressHandler);
  void loadModels() override { loadModels(std::nullopt, std::nullopt, {}); }

  // Every later transcription is rescored through it (the timings stay unrescored).
  void configureVocabularyBoosting(std::shared_ptr<const TranscriptRescorer> rescorer);

  // 16 kHz mono samples to text. Throws ASRError(notInitialized) before loading, and the
  // models' errors; no partial text then.
  std::string transcribe(std::span<const float> samples);
  TranscriptionWithTimings transcribeWithTimings(std::span<const float> samples);

  void appendAudio(const platform::PcmBuffer& buffer) override;
  void processBufferedAudio() override {}
  // Transcribes everything buffered, then empties the buffer and remembers the text. A
  // failure leaves buffer and text as they were.
  std::string finish() override;
  void reset() override;
  void cleanup() noexcept override;
  void setPartialTranscriptCallback(TranscriptCallback callback) override;
  // The text of the last finish().
  std::string getPartialTranscript() const override;

  const UnifiedConfig& config() const { return config_; }
  const UnifiedBatchLayout& layout() const { return layout_; }
  UnifiedEncoderPrecision encoderPrecision() const { return encoderPrecision_; }

  // Timings of `tokens` (0.08 s frames): pieces with the word mark as a space; an overlap
  // pulls the earlier end back, and the last end is cut to `clipDuration`, never before
  // its start. Ids without a piece are skipped.
  static std::vector<TokenTiming> tokenTimings(const std::vector<FrameToken>& tokens, double secondsPerFrame,
                                               const Tokenizer& tokenizer,
                                               std::optional<double> clipDuration);

 private:
  void loadFolder(const std::filesystem::path& folder) QUEDRA_REQUIRES(mutex_);
  TranscriptionWithTimings run(std::span<const float> samples, bool wantTimings) QUEDRA_REQUIRES(mutex_);
  std::vector<FrameToken> decodedTokens(std::span<const float> samples) QUEDRA_REQUIRES(mutex_);
  std::vector<FrameToken> transcribeWindow(std::span<const float> samples, std::int64_t chunkStart,
                                           std::int64_t chunkEnd) QUEDRA_REQUIRES(mutex_);

  AppLogger logger_{"UnifiedOffline"};
  const UnifiedConfig config_;
  const UnifiedEncoderPrecision encoderPrecision_;
  const UnifiedBatchLayout layout_;
  const FolderModelLoader modelLoader_;
  const AudioConverter audioConverter_;

  mutable platform::Mutex mutex_;
  platform::ModelConfiguration mlConfiguration_ QUEDRA_GUARDED_BY(mutex_);
  UnifiedModels models_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<float> bufferedSamples_ QUEDRA_GUARDED_BY(mutex_);
  std::string lastTranscript_ QUEDRA_GUARDED_BY(mutex_);
  TranscriptCallback partialCallback_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const TranscriptRescorer> rescorer_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
