// The Parakeet recognizer: turns 16 kHz mono audio (a file, a PCM buffer or samples) into
// an ASRResult with the token-and-duration models of an installed AsrModels.
//
// Audio of at most one window (240000 samples, 15 s) is decoded in one pass with the
// caller's decoder state; longer audio, and every file past `config.streamingThreshold`,
// goes to the chunked transcriber (by default the ChunkProcessor driver through an
// AsrManagerWindowDecoder), which calls the per-window operations below on this manager
// and its worker clones.
//
// Thread-safe. The installed models are read under a lock and used outside it, so
// per-window calls may run while a long transcription of the same manager waits for them,
// and transcriptions on one manager may run concurrently (each with its own decoder
// state). Long transcriptions of one manager take turns: each owns the progress session
// from its start to its end.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/parakeet/AsrModelState.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/AsrWindowInference.hpp"
#include "Rivulet/asr/parakeet/AsrWindowResult.hpp"
#include "Rivulet/asr/parakeet/DuplicateTokenRemover.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtHypothesis.hpp"
#include "Rivulet/asr/result/ASRResult.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/AsyncStream.hpp"
#include "Rivulet/core/Language.hpp"
#include "Rivulet/core/ProgressEmitter.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class AsrManager {
 public:
  using Clock = std::chrono::steady_clock;
  using ProgressHandler = std::function<void(double progress)>;
  // Decodes audio longer than one window: (this manager, the samples, their count, the
  // transcription's start time, a progress handler feeding the manager's session, the
  // language, the stop token) -> the whole result. Throws what the decoding throws.
  using ChunkedTranscriber =
      std::function<ASRResult(AsrManager& manager, const AudioSampleSource& source, std::int64_t totalSamples,
                              Clock::time_point start, const ProgressHandler& progress,
                              std::optional<Language> language, std::stop_token stop)>;

  // A manager with `config` and, when given, the installed model set. Starts a progress
  // session and prewarms the shared array cache with the window shapes.
  explicit AsrManager(ASRConfig config = ASRConfig::defaultConfig(),
                      std::optional<AsrModels> models = std::nullopt);
  AsrManager(const AsrManager&) = delete;
  AsrManager& operator=(const AsrManager&) = delete;

  // Installs (or replaces) the model set and its vocabulary. Never throws.
  void loadModels(const AsrModels& models);
  // Removes the model set (the manager becomes unavailable); the vocabulary stays. Empties
  // the shared array cache.
  void cleanup();
  // Empties the shared array cache; the models stay.
  void reset();

  // Decoder and joint installed, and the preprocessor (plus the encoder unless the set's
  // preprocessor contains it).
  bool isAvailable() const;
  // The installed version's prediction-network layers (2 without models): the layer count
  // of the decoder states this manager decodes with.
  std::int64_t decoderLayerCount() const;
  // The override when set; otherwise true unless the installed version is v3.
  bool melChunkContext() const;
  std::optional<AsrModelVersion> modelVersion() const;
  const ASRConfig& config() const { return config_; }
  std::int64_t parallelChunkConcurrency() const { return config_.parallelChunkConcurrency; }
  // The most chunks of long audio decoded side by side here: the configured concurrency,
  // at most one per physical core, at least 1. The driver shares the cores free when a
  // run starts between that many chunks or fewer.
  std::int64_t effectiveChunkConcurrency() const;
  // The operator threads one model call uses at most: the encoder's configured count, else
  // the default.
  int threadsPerCall() const;
  // The operator threads a window decoded alone, which a user waits for, may take: the
  // cores free now (platform::freeCores), at least threadsPerCall.
  int loneWindowThreads() const;
  bool dualDecodeArbitration() const { return config_.dualDecodeArbitration; }
  bool seamGapRepair() const { return config_.seamGapRepair; }
  double seamGapRepairMinGapSeconds() const { return config_.seamGapRepairMinGapSeconds; }

  // The running progress session's stream, starting one when none runs: 0.0 first, then
  // the reports of the next long transcription, 1.0 and the end (or its error).
  AsyncStream<double> transcriptionProgressStream();

  // A file: decoded from a disk-backed source when streaming is enabled and its length at
  // config.sampleRate is estimated above config.streamingThreshold, else read whole.
  // Throws the file's open or conversion errors, ASRError and the decoding's errors.
  ASRResult transcribe(const std::filesystem::path& file, TdtDecoderState& decoderState,
                       std::optional<Language> language = std::nullopt, std::stop_token stop = {});
  // A PCM buffer, converted to 16 kHz mono first. Throws AudioConverterError and as above.
  ASRResult transcribe(const platform::PcmBuffer& buffer, TdtDecoderState& decoderState,
                       std::optional<Language> language = std::nullopt, std::stop_token stop = {});
  // Samples at config.sampleRate. Throws ASRError::notInitialized without models,
  // invalidAudioData below 0.3 s, and the decoding's errors; a long transcription's
  // progress stream ends with the same error.
  ASRResult transcribe(std::span<const float> samples, TdtDecoderState& decoderState,
                       std::optional<Language> language = std::nullopt, std::stop_token stop = {});
  // A file through a disk-backed sample source and the chunked transcriber, whatever its
  // length; the temporary file is removed on every outcome. `decoderState` is not used.
  ASRResult transcribeDiskBacked(const std::filesystem::path& file, TdtDecoderState& decoderState,
                                 std::optional<Language> language = std::nullopt, std::stop_token stop = {});

  // Replaces how long audio is decoded; the default (also after an empty function) is the
  // ChunkProcessor driver with the recognizer's chunk settings.
  void setChunkedTranscriber(ChunkedTranscriber transcriber);

  // A new manager with this one's configuration and model set (sharing the models and the
  // vocabulary object), or null without models. The clone has its own progress session and
  // chunked transcriber (the same function).
  std::unique_ptr<AsrManager> makeWorkerClone() const;

  // Routes by length: one window for at most 240000 samples (the caller's state is used
  // and updated), the chunked transcriber above.
  ASRResult transcribeWithState(std::span<const float> samples, TdtDecoderState& decoderState,
                                std::optional<Language> language, std::stop_token stop = {});

  // The installed vocabulary (token id to piece) as one snapshot; empty before any model
  // set was installed.
  std::shared_ptr<const Vocabulary> vocabulary() const;

  // ---- Per-window operations, for the drivers of long audio and the live preview ----
  // Each is done by the type named beside it, over this manager's models and vocabulary.

  using WindowResult = AsrWindowResult;
  // AsrWindowInference::executeMLInferenceWithTimings over the installed models.
  WindowResult executeMLInferenceWithTimings(std::span<const float> audio,
                                             std::optional<std::int64_t> originalLength,
                                             std::optional<std::int64_t> actualAudioFrames,
                                             TdtDecoderState& decoderState, const TdtWindowOptions& window,
                                             std::optional<Language> language, std::stop_token stop = {});
  // AsrWindowInference::frameAlignedAudio.
  static std::pair<std::vector<float>, std::int64_t> frameAlignedAudio(std::span<const float> samples,
                                                                       bool allowAlignment);
  // AsrTranscriptAssembler::calculateConfidence.
  float calculateConfidence(std::int64_t tokenCount, bool isEmpty,
                            const std::vector<float>& tokenConfidences) const;
  // AsrTranscriptAssembler::createTokenTimings with the installed vocabulary.
  std::vector<TokenTiming> createTokenTimings(const std::vector<std::int64_t>& tokenIds,
                                              const std::vector<std::int64_t>& timestamps,
                                              const std::vector<float>& confidences,
                                              const std::vector<std::int64_t>& tokenDurations) const;
  // AsrTranscriptAssembler::convertTokensToText with the installed vocabulary.
  std::string convertTokensToText(const std::vector<std::int64_t>& tokenIds) const;
  // Removes repeated runs across windows with the configured boundary search.
  const DuplicateTokenRemover& duplicateTokenRemover() const { return duplicates_; }

 private:
  ASRResult decodeOneWindow(std::span<const float> samples, TdtDecoderState& decoderState,
                            std::optional<Language> language, Clock::time_point start,
                            const std::stop_token& stop);
  ASRResult transcribeLong(const AudioSampleSource& source, std::int64_t totalSamples,
                           Clock::time_point start, std::optional<Language> language,
                           const std::stop_token& stop);
  std::int64_t minimumSamples() const;

  AppLogger logger_;
  const ASRConfig config_;
  AudioConverter audioConverter_;
  ProgressEmitter progressEmitter_;
  AsrModelState models_;
  const AsrWindowInference window_{config_, models_};
  const DuplicateTokenRemover duplicates_{config_.tdtConfig.boundarySearchFrames};

  mutable platform::Mutex mutex_;
  ChunkedTranscriber chunkedTranscriber_ QUEDRA_GUARDED_BY(mutex_);

  // Held by a long transcription from its session's start to its end.
  platform::Mutex longTranscriptionMutex_;
};

}  // namespace rivulet
