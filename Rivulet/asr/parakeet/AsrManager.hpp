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
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV3.hpp"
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
#include "platform/ml/FeatureProvider.hpp"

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
  // How many chunks of long audio are decoded side by side here: the configured
  // concurrency, but only as far as the machine has cores left over by the threads each
  // model call already uses (every model runs on the CPU; side-by-side chunks that share
  // cores run slower than one chunk after another). At least 1.
  std::int64_t effectiveChunkConcurrency() const;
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

  // A new manager with this one's configuration and model set (sharing the models), or
  // null without models. The clone has its own progress session and chunked transcriber
  // (the same function).
  std::unique_ptr<AsrManager> makeWorkerClone() const;

  // ---- Per-window operations (the drivers of long audio call these) ----

  // Routes by length: one window for at most 240000 samples (the caller's state is used
  // and updated), the chunked transcriber above.
  ASRResult transcribeWithState(std::span<const float> samples, TdtDecoderState& decoderState,
                                std::optional<Language> language, std::stop_token stop = {});

  struct WindowResult {
    TdtHypothesis hypothesis;
    std::int64_t encoderSequenceLength = 0;
  };
  // Preprocessor, encoder and decoding of one window of samples. `originalLength` counts
  // the samples before padding; `actualAudioFrames` (default ceil(originalLength / 1280))
  // bounds the decoding. Throws ASRError::notInitialized, processingFailed for unusable
  // model outputs, and the models' and decoder's errors.
  WindowResult executeMLInferenceWithTimings(std::span<const float> audio,
                                             std::optional<std::int64_t> originalLength,
                                             std::optional<std::int64_t> actualAudioFrames,
                                             TdtDecoderState& decoderState, const TdtWindowOptions& window,
                                             std::optional<Language> language, std::stop_token stop = {});

  // Decodes one window's encoder output with the decoder the installed version needs.
  TdtHypothesis tdtDecodeWithTimings(const platform::MultiArray& encoderOutput,
                                     std::int64_t encoderSequenceLength, std::int64_t actualAudioFrames,
                                     std::span<const float> originalAudioSamples,
                                     TdtDecoderState& decoderState, const TdtWindowOptions& window,
                                     std::optional<Language> language, std::stop_token stop = {});

  // "audio_signal" [1, N] float32 (from the shared array cache; hand it back with
  // sharedMLArrayCache().returnArray when done) and "audio_length" [1] int32.
  platform::DictionaryFeatureProvider preparePreprocessorInput(
      std::span<const float> audio, std::optional<std::int64_t> actualLength) const;
  // The encoder's declared inputs from the preprocessor output, falling back to the
  // original input. Throws ASRError::processingFailed("Missing required encoder input: ...").
  static platform::DictionaryFeatureProvider prepareEncoderInput(
      const platform::Model& encoder, const platform::DictionaryFeatureProvider& preprocessorOutput,
      const platform::FeatureProvider& originalInput);
  // A new array of `shape` and `dataType` with element 0 set to `value`.
  static platform::MultiArray createScalarArray(std::int64_t value, const std::vector<std::int64_t>& shape,
                                                platform::MultiArrayDataType dataType);
  // The feature as an array; ASRError::processingFailed(errorMessage) when it is missing.
  static platform::MultiArray extractFeatureValue(const platform::FeatureProvider& provider,
                                                  const std::string& key, const std::string& errorMessage);
  // A provider over the features (a later name replaces an earlier one).
  static platform::DictionaryFeatureProvider createFeatureProvider(
      const std::vector<std::pair<std::string, platform::MultiArray>>& features);

  // With alignment allowed, samples padded with zeros to a whole number of 1280-sample
  // frames when that stays within one window; returns the samples and their new count.
  static std::pair<std::vector<float>, std::int64_t> frameAlignedAudio(std::span<const float> samples,
                                                                       bool allowAlignment);
  // 0.1 for an empty text; 0.5 (with a warning) when the confidences do not match the
  // tokens; else their mean within [0.1, 1].
  float calculateConfidence(std::int64_t tokenCount, bool isEmpty,
                            const std::vector<float>& tokenConfidences) const;
  // One timing per token, sorted by frame; starts delayed by TDT_EMISSION_DELAY_FRAMES
  // (default 1) frames of 0.08 s. Empty when the lists disagree in length.
  std::vector<TokenTiming> createTokenTimings(const std::vector<std::int64_t>& tokenIds,
                                              const std::vector<std::int64_t>& timestamps,
                                              const std::vector<float>& confidences,
                                              const std::vector<std::int64_t>& tokenDurations) const;
  // The installed vocabulary (token id to piece) as one snapshot; empty before any model
  // set was installed.
  std::shared_ptr<const Vocabulary> vocabulary() const;
  // The piece with every U+2581 replaced by a space.
  static std::string normalizedTimingToken(const std::string& piece);
  // The vocabulary pieces of the ids joined, marks turned into spaces, spaces and tabs
  // trimmed; unknown ids and empty pieces are skipped.
  std::string convertTokensToText(const std::vector<std::int64_t>& tokenIds) const;

  // Removes from `current` a run that repeats the end of `previous` (and a punctuation
  // token repeated across the boundary); returns the rest and how many were removed.
  std::pair<std::vector<std::int64_t>, std::int64_t> removeDuplicateTokenSequence(
      const std::vector<std::int64_t>& previous, const std::vector<std::int64_t>& current,
      std::int64_t maxOverlap,
      const std::optional<std::vector<std::int64_t>>& previousTimestamps = std::nullopt,
      const std::optional<std::vector<std::int64_t>>& currentTimestamps = std::nullopt,
      std::int64_t frameTolerance = 0) const;

 private:
  struct Installed;  // the models as one consistent snapshot
  std::shared_ptr<const Installed> installed() const;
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

  mutable platform::Mutex mutex_;
  std::shared_ptr<const Installed> installed_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const Vocabulary> vocabulary_ QUEDRA_GUARDED_BY(mutex_);
  ChunkedTranscriber chunkedTranscriber_ QUEDRA_GUARDED_BY(mutex_);

  // Held by a long transcription from its session's start to its end.
  platform::Mutex longTranscriptionMutex_;
};

}  // namespace rivulet
