// The English cache-aware streaming recognizer (0.6B): audio in chunks of 560, 1120 or
// 2240 ms, cut as the publisher's streaming cuts them (StreamWindows: a first chunk one
// encoder frame shorter, each chunk decoded once the 200 samples after it have arrived),
// goes through the mel front end, the encoder (which reads the last mel frames of the chunk
// before and carries its caches from chunk to chunk) and a greedy RNN-transducer decode of
// at most ten symbols per encoder frame. Tokens accumulate with their timings until
// finish().
//
// A chunk either completes or leaves no trace: when a model call fails, the caches, mel
// cache, decoder state and tokens stay as they were before it and the chunk's samples
// stay buffered, so a retry decodes it once.
//
// Thread-safe: operations run one at a time. The partial callback is called from inside
// the operation that decoded the chunk and must not call back into this recognizer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Rivulet/asr/StreamingAsrManager.hpp"
#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/asr/streaming/NemotronChunkSize.hpp"
#include "Rivulet/asr/streaming/NemotronStreamState.hpp"
#include "Rivulet/asr/streaming/NemotronStreamingConfig.hpp"
#include "Rivulet/asr/streaming/NemotronTokenSession.hpp"
#include "Rivulet/asr/streaming/StreamWindows.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class StreamingNemotronAsrManager final : public StreamingAsrManager {
 public:
  static constexpr double kFrameDurationSeconds = NemotronTokenSession::kFrameDurationSeconds;
  static constexpr int kMaxSymbolsPerFrame = 10;

  // Without a configuration: CPU and Neural Engine, low-precision accumulation allowed.
  StreamingNemotronAsrManager(std::optional<platform::ModelConfiguration> configuration,
                              std::optional<NemotronChunkSize> requestedChunkSize,
                              FolderModelLoader modelLoader = platformModelLoader());
  StreamingNemotronAsrManager(const StreamingNemotronAsrManager&) = delete;
  StreamingNemotronAsrManager& operator=(const StreamingNemotronAsrManager&) = delete;

  // "Nemotron 0.6B (<config chunk ms>ms)"
  std::string displayName() const override;

  void setPartialCallback(TranscriptCallback callback);
  void setPartialTranscriptCallback(TranscriptCallback callback) override {
    setPartialCallback(std::move(callback));
  }

  // Loads "metadata.json" (when present; without it the requested chunk length sets the
  // geometry), "encoder/encoder_int8", "decoder", "joint", "decoder_joint" (when present)
  // and "tokenizer.json" from `folder`, starts fresh states and probes the encoder. Throws
  // the configuration's, loader's and tokenizer's errors, and
  // ASRError(encoderInstantiationFailed) when the probe's output is all zeros.
  void loadModels(const std::filesystem::path& folder);
  // Into `parent` (default: the package's models folder) and the requested chunk size's
  // repository folder (2240 ms without one): a missing set is converted from the
  // publisher's checkpoint, else fetched from the model hub.
  void loadModels(const std::optional<std::filesystem::path>& parent,
                  const std::optional<platform::ModelConfiguration>& configuration,
                  const ProgressHandler& progressHandler);
  void loadModels() override { loadModels(std::nullopt, std::nullopt, {}); }

  // True when the encoder answers a fixed probe with a non-zero value. Leaves the caches
  // alone. Throws ASRError(notInitialized) without encoder or caches,
  // ASRError(processingFailed) without an "encoded" output.
  bool encoderProducesNonZeroOutput();

  void appendAudio(const platform::PcmBuffer& buffer) override;
  // Requires the models (else ASRError(notInitialized), nothing buffered), appends and
  // decodes every complete chunk. Always returns "".
  std::string process(const platform::PcmBuffer& buffer);
  void processBufferedAudio() override;
  // Decodes every buffered sample (the stream's end followed by zeros) and returns the
  // utterance's text; its timings move to lastFinishTokenTimings(). Caches, decoder state
  // and the frame count carry into the next utterance.
  std::string finish() override;
  std::pair<std::string, std::vector<TokenTiming>> finishWithTokenTimings();
  void reset() override;
  void cleanup() noexcept override;
  std::string getPartialTranscript() const override;
  std::vector<TokenTiming> getTokenTimings() const;
  // The timings the last finish() handed over.
  std::vector<TokenTiming> lastFinishTokenTimings() const;

  NemotronStreamingConfig config() const;
  platform::ModelConfiguration mlConfiguration() const;
  std::optional<NemotronChunkSize> requestedChunkSize() const { return requestedChunkSize_; }
  std::int64_t processedChunks() const;
  std::size_t bufferedSampleCount() const;

 private:
  struct ChunkDecode;
  void loadFolder(const std::filesystem::path& folder) QUEDRA_REQUIRES(mutex_);
  void resetStates() QUEDRA_REQUIRES(mutex_);
  void resetStream() QUEDRA_REQUIRES(mutex_);
  bool probeEncoder() QUEDRA_REQUIRES(mutex_);
  void requireModels() const QUEDRA_REQUIRES(mutex_);
  void drainChunks() QUEDRA_REQUIRES(mutex_);
  // The next chunk: `audio` starts at it and holds it and its look-ahead, or, `last`, the
  // stream's last chunk to the stream's end. Returns the samples it consumed.
  std::size_t processChunk(std::span<const float> audio, bool last) QUEDRA_REQUIRES(mutex_);
  ChunkDecode decodeChunk(const platform::MultiArray& encoded) QUEDRA_REQUIRES(mutex_);
  platform::MultiArray prependMelCache(const platform::MultiArray& mel) const QUEDRA_REQUIRES(mutex_);
  platform::MultiArray extractMelCache(const platform::MultiArray& input) const QUEDRA_REQUIRES(mutex_);
  std::string transcript() const QUEDRA_REQUIRES(mutex_);

  AppLogger logger_{"NemotronStreaming"};
  const std::optional<NemotronChunkSize> requestedChunkSize_;
  const FolderModelLoader modelLoader_;
  const AudioConverter audioConverter_;

  mutable platform::Mutex mutex_;
  platform::ModelConfiguration mlConfiguration_ QUEDRA_GUARDED_BY(mutex_);
  NemotronStreamingConfig config_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<StreamWindows> windows_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> encoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> decoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> joint_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> decoderJoint_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const Tokenizer> tokenizer_ QUEDRA_GUARDED_BY(mutex_);

  std::vector<float> audioBuffer_ QUEDRA_GUARDED_BY(mutex_);
  NemotronTokenSession session_ QUEDRA_GUARDED_BY(mutex_);
  NemotronStreamState stream_ QUEDRA_GUARDED_BY(mutex_) = NemotronStreamState(1024);
  TranscriptCallback partialCallback_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
