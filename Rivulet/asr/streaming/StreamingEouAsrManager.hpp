// The end-of-utterance streaming recognizer: a cache-aware RNN-transducer (120M) whose
// joint network can also say that the speaker has finished. Audio is decoded in windows
// that follow each other as the publisher's streaming does (StreamWindows: a shorter first
// window, then windows of chunkSize.chunkSamples(), each decoded once the 200 samples after
// it have arrived); the encoder reads the last mel frames of the window before and carries
// its caches from window to window. Tokens accumulate with millisecond timestamps and raw
// pieces; an end of utterance is confirmed once the model has signalled it and no token
// has followed for the debounce time. Each utterance (up to finish()) gets at most one
// confirmation.
//
// Thread-safe: operations run one at a time. Callbacks are called from inside the
// operation that decoded the window, on its thread, and must not call back into this
// recognizer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/asr/StreamingAsrManager.hpp"
#include "Rivulet/asr/streaming/RnntDecoder.hpp"
#include "Rivulet/asr/streaming/StreamWindows.hpp"
#include "Rivulet/asr/streaming/StreamingChunkSize.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class StreamingEouAsrManager final : public StreamingAsrManager,
                                     public StreamingAsrTokenTimestampProvider,
                                     public StreamingAsrRawTokenProvider,
                                     public StreamingAsrEouProvider {
 public:
  static constexpr std::int64_t kSampleRate = 16000;

  StreamingEouAsrManager(platform::ModelConfiguration configuration, StreamingChunkSize chunkSize,
                         std::int64_t eouDebounceMs = 1280, bool debugFeatures = false,
                         FolderModelLoader modelLoader = platformModelLoader());
  StreamingEouAsrManager(const StreamingEouAsrManager&) = delete;
  StreamingEouAsrManager& operator=(const StreamingEouAsrManager&) = delete;

  // "Parakeet EOU 120M (<window ms>ms)"
  std::string displayName() const override;

  // Receives the utterance's transcript when its end is confirmed.
  void setEouCallback(TranscriptCallback callback);
  void setPartialCallback(TranscriptCallback callback);
  void setPartialTranscriptCallback(TranscriptCallback callback) override {
    setPartialCallback(std::move(callback));
  }

  std::vector<std::int64_t> getTokenTimestampsMs() const override;
  std::vector<std::string> getRawTokenStrings() const override;
  std::vector<std::int64_t> getEouTimestampsMs() const override;

  // Loads "streaming_encoder", "decoder", "joint_decision" (and, with RIVL_EOU_FUSED=1,
  // "decoder_joint_decision_fused" when present) and "vocab.json" from `folder`, then
  // starts a fresh stream (caches of the shapes the encoder declares) and empties the
  // audio buffer. Throws the loader's and the tokenizer's errors; what loaded before the
  // failure stays.
  void loadModels(const std::filesystem::path& folder);
  // Into `parent` (default: the package's models folder, then "parakeet-eou-streaming") and
  // the chunk size's repository folder: a missing set is converted from the publisher's
  // checkpoint, else fetched from the model hub.
  void loadModels(const std::optional<std::filesystem::path>& parent,
                  const std::optional<platform::ModelConfiguration>& configuration,
                  const ProgressHandler& progressHandler);
  void loadModels() override { loadModels(std::nullopt, std::nullopt, {}); }

  void appendAudio(const platform::PcmBuffer& buffer) override;
  // appendAudio, then processBufferedAudio. Always returns "": text arrives through the
  // callbacks, getPartialTranscript() and finish().
  std::string process(const platform::PcmBuffer& buffer);
  void processBufferedAudio() override;
  // Decodes every buffered sample (the stream's end followed by zeros), returns the
  // utterance's transcript and clears the utterance's lists; the stream (caches, decoder
  // state, counters) continues. The end-of-utterance latch is released, so the next
  // utterance can be confirmed again.
  std::string finish() override;
  void reset() override;
  void cleanup() noexcept override;
  std::string getPartialTranscript() const override;

  // Appends ⌊seconds × 16000⌋ zero samples; nothing for a negative or non-finite value.
  void injectSilence(double seconds);
  // Writes {"mel_features": [...], "count": n} of the collected features. Throws
  // StreamingAsrError(unreadableFile) when the file cannot be written.
  void saveDebugFeatures(const std::filesystem::path& file) const;

  StreamingChunkSize chunkSize() const { return chunkSize_; }
  bool eouDetected() const;
  std::int64_t eouDebounceMs() const;
  void setEouDebounceMs(std::int64_t milliseconds);
  platform::ModelConfiguration configuration() const;
  bool debugFeatures() const { return debugFeatures_; }
  std::int64_t processedChunks() const;
  std::size_t bufferedSampleCount() const;

 private:
  void loadFolder(const std::filesystem::path& folder) QUEDRA_REQUIRES(mutex_);
  void resetStates() QUEDRA_REQUIRES(mutex_);
  void resetStream() QUEDRA_REQUIRES(mutex_);
  // The next window: `audio` starts at it and holds it and its look-ahead, or, `last`, the
  // stream's last window to the stream's end. Returns the samples it consumed.
  std::size_t processChunkAndDecode(std::span<const float> audio, bool last) QUEDRA_REQUIRES(mutex_);
  void decideEndOfUtterance(bool producedTokens, bool eouToken) QUEDRA_REQUIRES(mutex_);
  std::string transcript() const QUEDRA_REQUIRES(mutex_);
  void notify(const TranscriptCallback& callback, const std::string& text) const;

  AppLogger logger_{"StreamingEOU"};
  const StreamingChunkSize chunkSize_;
  const bool debugFeatures_;
  const FolderModelLoader modelLoader_;
  const AudioConverter audioConverter_;

  mutable platform::Mutex mutex_;
  platform::ModelConfiguration configuration_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t eouDebounceMs_ QUEDRA_GUARDED_BY(mutex_);
  StreamWindows windows_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> streamingEncoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> decoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> joint_ QUEDRA_GUARDED_BY(mutex_);
  std::unique_ptr<RnntDecoder> rnntDecoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const Tokenizer> tokenizer_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> preCache_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> cacheLastChannel_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> cacheLastTime_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> cacheLastChannelLen_ QUEDRA_GUARDED_BY(mutex_);

  std::vector<float> audioBuffer_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<std::int64_t> accumulatedTokenIds_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<std::int64_t> accumulatedTokenTimestampsMs_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<std::string> accumulatedRawTokenStrings_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<std::int64_t> accumulatedEouTimestampsMs_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<float> debugFeatureBuffer_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t processedChunks_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::int64_t decodedFrames_ QUEDRA_GUARDED_BY(mutex_) = 0;  // encoder frames since the reset
  std::int64_t totalSamplesProcessed_ QUEDRA_GUARDED_BY(mutex_) = 0;
  bool eouDetected_ QUEDRA_GUARDED_BY(mutex_) = false;
  std::optional<std::int64_t> eouFirstDetectedAt_ QUEDRA_GUARDED_BY(mutex_);
  TranscriptCallback eouCallback_ QUEDRA_GUARDED_BY(mutex_);
  TranscriptCallback partialCallback_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
