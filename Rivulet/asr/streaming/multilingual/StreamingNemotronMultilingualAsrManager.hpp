// The multilingual cache-aware streaming recognizer: one model set whose vocabulary holds
// language-tag tokens serves many languages. Audio arrives in chunks of chunkMelFrames x 160
// samples; each chunk goes through the mel front end (with the previous chunk's last mel
// frames in front), the cache-aware encoder (prompted with the chosen language) and a greedy
// transducer search over one of the decode paths the folder offers. While one chunk is
// searched, the next one (when already buffered) is encoded ahead on a worker thread.
//
// A language can be forced: its prompt id steers the encoder and, with the forced prefix on,
// the decoder is seeded with the language's tag token. Energetic audio that decoded to
// blanks only is decoded again from fresh states once its span ends (the blank-span rescue)
// and the words found are spliced into the transcript at their time. A custom vocabulary
// boosts the logits of the tokens that begin or continue one of its terms at every choice.
//
// Thread-safe: operations run one at a time. The partial callback is called from inside the
// operation that decoded the chunk and must not call back into this recognizer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Rivulet/asr/CustomVocabularyTerm.hpp"
#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/asr/streaming/NemotronMelExtractor.hpp"
#include "Rivulet/asr/streaming/NemotronStreamState.hpp"
#include "Rivulet/asr/streaming/NemotronTokenSession.hpp"
#include "Rivulet/asr/streaming/multilingual/NemotronBlankSpanTracker.hpp"
#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualStreamingConfig.hpp"
#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualTokenizer.hpp"
#include "Rivulet/asr/streaming/multilingual/NemotronVocabularyBias.hpp"
#include "Rivulet/asr/streaming/multilingual/SharedNemotronMultilingualModels.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/ml/OutputBackings.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class StreamingNemotronMultilingualAsrManager {
 public:
  using PartialCallback = std::function<void(const std::string& text)>;

  static constexpr std::int64_t kFrameSamples = 1280;  // one encoder frame, 80 ms
  static constexpr double kFrameDurationSeconds = NemotronTokenSession::kFrameDurationSeconds;
  static constexpr int kMaxSymbolsPerFrame = 10;
  static constexpr std::int64_t kProjectionWidth = 640;

  // Statistics over the recognizer's life; no reset clears them except the two rescue
  // counters, which every state reset zeroes.
  struct Counters {
    std::uint64_t prepNanos = 0;
    std::uint64_t encNanos = 0;
    std::uint64_t decNanos = 0;
    std::int64_t chunkCount = 0;
    std::int64_t vadSkipCount = 0;
    std::int64_t specWindowsTotal = 0;
    std::int64_t specWindowsAllBlank = 0;
    std::int64_t specWindowsHitNonBlank = 0;
    std::int64_t detectedBlankSpanCount = 0;
    std::int64_t blankRescueCount = 0;
  };

  struct DecodeStats {
    std::int64_t tokenCount = 0;
    std::optional<std::string> detectedLanguage;
    std::int64_t processedChunks = 0;
  };

  // Without a configuration: CPU and Neural Engine, low-precision accumulation allowed.
  explicit StreamingNemotronMultilingualAsrManager(
      std::optional<platform::ModelConfiguration> configuration = std::nullopt,
      FolderModelLoader modelLoader = platformModelLoader());
  StreamingNemotronMultilingualAsrManager(const StreamingNemotronMultilingualAsrManager&) = delete;
  StreamingNemotronMultilingualAsrManager& operator=(const StreamingNemotronMultilingualAsrManager&) = delete;

  NemotronMultilingualStreamingConfig config() const;
  platform::ModelConfiguration mlConfiguration() const;
  Counters counters() const;
  bool appendTerminalPunctuation() const;
  void setAppendTerminalPunctuation(bool on);

  // Language control. An unknown language selects the default prompt id and is kept; with
  // the forced prefix on, the decoder is seeded with the language's tag token (a failure
  // is logged, never thrown).
  void setPartialCallback(PartialCallback callback);
  void setLanguage(const std::optional<std::string>& language);
  void setForcedPrefix(bool enabled);
  bool forcedPrefixEnabled() const;
  void setPromptId(std::int32_t id);
  std::int32_t promptId() const;
  std::optional<std::string> languageCode() const;
  std::optional<std::string> detectedLanguage() const;
  std::int64_t jointNoEncProjBatchedK() const;

  // Custom vocabulary; an empty list removes it. Terms given before the models are loaded
  // take effect at the load. Biasing needs logits: when the folder's only step model is the
  // fused arg-max one, its "decoder_joint" is loaded for it, and without one the terms stay
  // stored but unused (an error line). Never throws; failures are logged.
  void setCustomVocabulary(std::vector<CustomVocabularyTerm> terms);

  // Loads a model folder (see the loading source for the files and decode-path choice),
  // replacing every model of an earlier load, and warms the models up. The prompt id
  // follows the language already chosen. Throws ASRError(processingFailed) without
  // "metadata.json" or an encoder, and the configuration's, compiler's, loader's,
  // tokenizer's and array errors.
  void loadModels(const std::filesystem::path& folder);
  // Adopts a preloaded set: its models, tokenizer and configuration by reference, and
  // fresh per-stream state. Throws what creating the caches throws.
  void loadFromShared(const SharedNemotronMultilingualModels& shared);

  // The session: buffered audio, tokens and timings cleared, fresh caches and decoder
  // state (seeded again when the prefix is forced). Never throws; failures are logged.
  void reset();
  // reset(), then every model, front end, the tokenizer, caches and decoder state dropped.
  void cleanup() noexcept;

  // Converts to 16 kHz mono and buffers. Throws the converter's errors, buffering nothing.
  void appendAudio(const platform::PcmBuffer& buffer);
  // Buffers the samples and decodes every complete chunk; always returns "". Throws
  // ASRError(notInitialized) without the models (nothing buffered) and the decode's errors
  // (the failed chunk stays buffered and is decoded first on the next call).
  std::string process(const platform::PcmBuffer& buffer);
  std::string process(std::span<const float> samples);
  // Decodes what is left, closes an open blank span and returns the text since the last
  // finish, tidied when appendTerminalPunctuation is on. An encoder that takes a stream's
  // last chunk at its true length gets what is left of less than a chunk unpadded, as the
  // publisher runs it, and the samples after its last whole 160-sample hop stay buffered as
  // the start of the next chunk (nothing is decoded when no whole hop is left); one converted
  // before gets it padded with zeros to one chunk and the buffer ends empty.
  // Caches, decoder state and the stream clock carry on. Throws as process() does, and
  // ASRError(notInitialized) without a tokenizer; the tokens are then kept.
  std::string finish();
  std::pair<std::string, std::vector<TokenTiming>> finishWithTokenTimings();
  DecodeStats lastDecodeStats() const;
  // The text of the tokens since the last finish, untidied; "" without a tokenizer.
  std::string getPartialTranscript();
  std::vector<TokenTiming> getTokenTimings() const;
  std::size_t bufferedSampleCount() const;
  std::int64_t bufferOffset() const;
  std::int64_t processedChunks() const;

  // Upper-cases the first character and ends the text with terminal punctuation ("。" for
  // a language starting with "zh" or "ja"); blank text is returned unchanged.
  static std::string tidyTerminalPunctuation(const std::string& text,
                                             const std::optional<std::string>& language);

  // Model files. `compiled` ("x.mlmodelc") when it exists, else `uncompiled` ("x.mlpackage")
  // compiled once and kept beside it under the compiled name. Throws
  // ASRError(processingFailed) when neither exists and the compiler's errors.
  static std::filesystem::path locateModelBundle(const std::filesystem::path& folder,
                                                 const std::string& compiled, const std::string& uncompiled,
                                                 const AppLogger& logger);
  static std::optional<std::filesystem::path> locateOptionalModelBundle(const std::filesystem::path& folder,
                                                                        const std::string& compiled,
                                                                        const std::string& uncompiled,
                                                                        const AppLogger& logger);
  // The configuration the variable `name` asks for (CPU, CPU_ONLY, CPU_AND_GPU, ALL,
  // CPU_AND_NE, any case): a default configuration with those compute units; `base` when
  // unset or unknown (a warning).
  static platform::ModelConfiguration computeUnitOverride(const std::string& name,
                                                          const platform::ModelConfiguration& base,
                                                          const AppLogger& logger);
  // Preallocated backings for every output of fixed positive shape except the ones fed
  // back as inputs; none when nothing qualifies.
  static std::optional<detail::PredictionOptions> makePredictionOptions(const platform::Model* model);
  static const std::set<std::string>& loopbackOutputNames();

  // Shared sets and downloads.
  static SharedNemotronMultilingualModels preloadShared(
      const std::filesystem::path& folder, const std::optional<platform::ModelConfiguration>& configuration,
      const FolderModelLoader& loader = platformModelLoader());
  // "latin" for codes starting with en, es, fr, it, pt or de (any case); else "multilingual".
  static std::string languageDirectory(const std::string& code);
  // True when "tokenizer.json" maps "<blank>" to an id other than the metadata's blank id.
  static bool tokenizerHasCorruptBlankEntry(const std::filesystem::path& tokenizerPath,
                                            const std::filesystem::path& metadataPath) noexcept;
  // The variant folder <root>/nemotron-multilingual/<group>/<chunkMs>ms, downloaded (model
  // packages left out) unless a complete copy is there; a partial copy is completed and a
  // cached tokenizer with a wrong "<blank>" entry fetched again. Throws the hub's errors.
  static std::filesystem::path downloadVariant(const std::string& languageCode, std::int64_t chunkMs,
                                               const std::optional<std::filesystem::path>& modelsRoot,
                                               const ProgressHandler& progressHandler);
  static SharedNemotronMultilingualModels downloadAndPreloadShared(
      const std::string& languageCode, std::int64_t chunkMs,
      const std::optional<std::filesystem::path>& modelsRoot,
      const std::optional<platform::ModelConfiguration>& configuration,
      const ProgressHandler& progressHandler);
  // The marker a complete download leaves in its variant folder.
  static constexpr const char* kCompleteMarker = ".download-complete";

 private:
  struct Models {
    std::shared_ptr<platform::Model> encoder, decoder, joint, decoderJoint, decoderJointArgmax,
        decoderJointNoEncProj, jointNoEncProjBatched;
  };
  struct Options {
    std::optional<detail::PredictionOptions> encoder, decoder, joint, decoderJoint, decoderJointArgmax,
        decoderJointNoEncProj, jointNoEncProjBatched;
  };
  // The token search's running state within one chunk.
  struct SearchState {
    platform::MultiArray h;
    platform::MultiArray c;
    std::int32_t lastToken = 0;
    std::vector<std::int64_t> newTokens;
  };
  // The arrangements one decode step can run: fused over a projected frame (B3), fused with
  // the arg-max inside (B2), fused with logits (B1), or the bare decoder then joint.
  enum class StepPath { b3, b2, b1, bare };
  struct RescueSnapshot;
  struct StepResult {
    std::int64_t token = 0;
    platform::MultiArray h;
    platform::MultiArray c;
  };

  // Loading and adoption.
  void loadFolder(const std::filesystem::path& folder) QUEDRA_REQUIRES(mutex_);
  void makeMelExtractors() QUEDRA_REQUIRES(mutex_);
  bool readBatchSize() QUEDRA_REQUIRES(mutex_);
  void makeOptionsAndBuffers() QUEDRA_REQUIRES(mutex_);
  void warmupModels() noexcept QUEDRA_REQUIRES(mutex_);

  // Vocabulary bias.
  void rebuildVocabularyBias() QUEDRA_REQUIRES(mutex_);
  void loadLogitsStepDecoderForVocabulary() QUEDRA_REQUIRES(mutex_);
  void traceBiasFlip(std::int64_t plain, std::int64_t picked, float plainLogit, float pickedLogit) const
      QUEDRA_REQUIRES(mutex_);

  // Session.
  bool hasDecodePath() const QUEDRA_REQUIRES(mutex_);
  void resetSession() QUEDRA_REQUIRES(mutex_);
  void resetStates() QUEDRA_REQUIRES(mutex_);
  void resetStatesForRescue() QUEDRA_REQUIRES(mutex_);
  void applyForcedPrefixIfNeeded() QUEDRA_REQUIRES(mutex_);
  void seedLoggingFailure() QUEDRA_REQUIRES(mutex_);
  void drainChunks() QUEDRA_REQUIRES(mutex_);
  // `last`: the stream's last chunk, shorter than a chunk and run at its true length.
  void decodeTrackedChunk(std::span<const float> chunk, std::optional<std::vector<float>> next, bool last)
      QUEDRA_REQUIRES(mutex_);
  std::pair<std::string, std::vector<TokenTiming>> finishLocked() QUEDRA_REQUIRES(mutex_);
  NemotronMultilingualDecoded decodeAccumulated() const QUEDRA_REQUIRES(mutex_);

  // Chunk decode.
  void processChunk(std::span<const float> samples, std::optional<std::vector<float>> nextChunkSamples,
                    bool last) QUEDRA_REQUIRES(mutex_);
  void searchFrames(const platform::MultiArray& encoded,
                    const std::optional<platform::MultiArray>& encoderProj, SearchState& state)
      QUEDRA_REQUIRES(mutex_);
  void decodeFrame(const platform::MultiArray& encoded,
                   const std::optional<platform::MultiArray>& encoderProj, std::int64_t t, SearchState& state)
      QUEDRA_REQUIRES(mutex_);
  void runSpeculativeBlankDecode(const platform::MultiArray& encoded, const platform::MultiArray& encoderProj,
                                 SearchState& state) QUEDRA_REQUIRES(mutex_);
  void drainFrame(const platform::MultiArray& encoded, const platform::MultiArray& encoderProj,
                  std::int64_t f, SearchState& state) QUEDRA_REQUIRES(mutex_);
  StepPath chooseStepPath(bool hasProjectedFrame) const QUEDRA_REQUIRES(mutex_);
  StepResult runStep(StepPath path, const platform::MultiArray& encoderStep,
                     const std::optional<platform::MultiArray>& projectedStep, const SearchState& state,
                     bool drain, bool preallocated) QUEDRA_REQUIRES(mutex_);
  void emit(std::int64_t token, std::int64_t frameInChunk, platform::MultiArray h, platform::MultiArray c,
            SearchState& state) QUEDRA_REQUIRES(mutex_);
  void appendTokenTiming(std::int64_t tokenId, std::int64_t frameInChunk) QUEDRA_REQUIRES(mutex_);
  // The largest logit's index (the first on ties), unless a boosted candidate beats it.
  std::int64_t selectToken(const platform::MultiArray& logits) QUEDRA_REQUIRES(mutex_);
  std::int64_t selectRowToken(const platform::MultiArray& logits, std::int64_t row) QUEDRA_REQUIRES(mutex_);
  platform::MultiArray stageEncoderStep(const platform::MultiArray& encoded, std::int64_t t)
      QUEDRA_REQUIRES(mutex_);
  platform::MultiArray stageEncoderProjStep(const platform::MultiArray& proj, std::int64_t t)
      QUEDRA_REQUIRES(mutex_);
  std::pair<platform::MultiArray, platform::MultiArray> tokenInputs(std::int32_t token, bool preallocated)
      QUEDRA_REQUIRES(mutex_);

  // Blank-span rescue: a closed span that holds no word yet is decoded again.
  void rescueSpan(NemotronBlankSpanTracker::Span span) QUEDRA_REQUIRES(mutex_);
  void rescueDecode(const std::vector<float>& span, std::int64_t spanStartFrame, std::int64_t spanEndFrame)
      QUEDRA_REQUIRES(mutex_);
  void resetRescueState() QUEDRA_REQUIRES(mutex_);
  bool rescueTracking() const QUEDRA_REQUIRES(mutex_);

  const AppLogger logger_{"NemotronMultilingualStreaming"};
  const FolderModelLoader modelLoader_;
  const AudioConverter audioConverter_;
  // Read from the environment when the recognizer is made.
  const float vadRmsThreshold_;
  const std::int64_t vadHangoverChunks_;
  const float rescueRmsThreshold_;
  const bool blankRescueEnabled_;

  mutable platform::Mutex mutex_;
  NemotronBlankSpanTracker blankSpans_ QUEDRA_GUARDED_BY(mutex_);
  platform::ModelConfiguration mlConfiguration_ QUEDRA_GUARDED_BY(mutex_);
  NemotronMultilingualStreamingConfig config_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<NemotronMelExtractor> melExtractor_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<NemotronMelExtractor> prefetchMelExtractor_ QUEDRA_GUARDED_BY(mutex_);
  Models models_ QUEDRA_GUARDED_BY(mutex_);
  Options options_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t jointNoEncProjBatchedK_ QUEDRA_GUARDED_BY(mutex_) = 8;
  std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> modelDirectory_ QUEDRA_GUARDED_BY(mutex_);
  bool appendTerminalPunctuation_ QUEDRA_GUARDED_BY(mutex_) = false;

  // Session audio and transcript.
  std::vector<float> audioBuffer_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t audioBufferOffset_ QUEDRA_GUARDED_BY(mutex_) = 0;
  NemotronTokenSession session_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<CustomVocabularyTerm> vocabularyTerms_ QUEDRA_GUARDED_BY(mutex_);
  // Built from the terms, the tokenizer and a logits-producing step model; its match state
  // follows the session's tokens.
  std::optional<NemotronVocabularyBias> vocabularyBias_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<std::string> firstDetectedLanguage_ QUEDRA_GUARDED_BY(mutex_);
  DecodeStats lastFinish_ QUEDRA_GUARDED_BY(mutex_);

  // Encoder and decoder state.
  NemotronStreamState stream_ QUEDRA_GUARDED_BY(mutex_) = NemotronStreamState(13087);
  std::shared_ptr<platform::ModelState> encoderState_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> prefetchedMel_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> prefetchedEncoded_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> prefetchedEncoderProj_ QUEDRA_GUARDED_BY(mutex_);
  std::int32_t currentPromptId_ QUEDRA_GUARDED_BY(mutex_) = 101;
  std::optional<std::string> currentLanguageCode_ QUEDRA_GUARDED_BY(mutex_);
  bool useForcedPrefix_ QUEDRA_GUARDED_BY(mutex_) = false;
  PartialCallback partialCallback_ QUEDRA_GUARDED_BY(mutex_);

  // Reusable step inputs.
  std::optional<platform::MultiArray> encoderStepBuf_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> encoderProjStepBuf_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> encProjBatchReusable_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> tokenInputBuf_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> tokenLenBuf_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<platform::MultiArray> decoderSlice_ QUEDRA_GUARDED_BY(mutex_);

  Counters counters_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t vadConsecutiveLowChunks_ QUEDRA_GUARDED_BY(mutex_) = 0;

  // Set while a rescue pass decodes: the pass is not watched for spans itself.
  bool inBlankRescue_ QUEDRA_GUARDED_BY(mutex_) = false;
};

}  // namespace rivulet
