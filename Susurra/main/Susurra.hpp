// The Whisper package's main object, one per loaded model: the façade the application and
// tests use. It holds its parts and delegates to them: the settings and run state
// (SusurraState), the replaceable stages and tokenizer (SusurraStages), model loading
// (ModelLoader), language detection (LanguageDetector), and the transcription of arrays
// (ArrayTranscriber) and files (FileTranscriber). Every operation is virtual, and the parts
// reach the steps they share through this object (SusurraSteps), so a subclass can replace
// any single step.
//
// Concurrency: setup, prewarming, loading and unloading run one at a time per object, and
// the stage and folder setters are used while no transcription runs. Transcriptions may run
// from several threads at once (the batch forms do so themselves); the shared progress and
// timings are guarded by the state's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/main/ArrayTranscriber.hpp"
#include "Susurra/main/FileChunkStream.hpp"
#include "Susurra/main/FileTranscriber.hpp"
#include "Susurra/main/LanguageDetector.hpp"
#include "Susurra/main/ModelCatalog.hpp"
#include "Susurra/main/ModelLoader.hpp"
#include "Susurra/main/SusurraConfig.hpp"
#include "Susurra/main/SusurraStages.hpp"
#include "Susurra/main/SusurraState.hpp"
#include "Susurra/main/SusurraSteps.hpp"
#include "Susurra/main/TranscriptionOutcome.hpp"
#include "Susurra/models/ModelVariant.hpp"
#include "Susurra/results/Progress.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "Tallow/core/Logging.hpp"
#include "Tallow/models/ModelState.hpp"

namespace susurra {

class AudioProcessing;
class TranscribeTask;

class Susurra : private SusurraSteps {
 public:
  using ModelStateCallback = SusurraState::ModelStateCallback;
  using TranscriptionStateCallback = SusurraState::TranscriptionStateCallback;
  using LanguageDetection = LanguageDetector::LanguageDetection;

  static constexpr std::int64_t sampleRate = 16000;
  static constexpr std::int64_t hopLength = 160;
  // Never a simulator here: the models always run on this computer's own hardware.
  static constexpr bool isRunningOnSimulator = false;
  static constexpr float secondsPerTimeToken = 0.02f;

  // Builds the object from the configuration, resolves the model folder (downloading when
  // the configuration asks), then prewarms and loads as it asks. Throws the first error of
  // those steps; no object is returned then.
  static std::shared_ptr<Susurra> create(const SusurraConfig& config);
  // Stops any recording of the audio processor first.
  virtual ~Susurra();
  Susurra(const Susurra&) = delete;
  Susurra& operator=(const Susurra&) = delete;

  // Model state and variant (set by the object only).
  virtual ModelVariant modelVariant() const;
  virtual tallow::ModelState modelState() const;

  virtual ModelComputeOptions modelCompute() const;
  virtual void setModelCompute(ModelComputeOptions options);
  virtual AudioInputOptions audioInputOptions() const;
  virtual void setAudioInputOptions(AudioInputOptions options);
  // A second name for the audio input options.
  AudioInputOptions audioInputConfig() const { return audioInputOptions(); }
  void setAudioInputConfig(AudioInputOptions options) { setAudioInputOptions(std::move(options)); }

  virtual std::shared_ptr<const WhisperTokenizer> tokenizer() const;
  // Also hands the tokenizer (or its absence) to the text decoder.
  virtual void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer);

  virtual std::shared_ptr<AudioProcessing> audioProcessor() const;
  virtual void setAudioProcessor(std::shared_ptr<AudioProcessing> stage);
  virtual std::shared_ptr<FeatureExtracting> featureExtractor() const;
  virtual void setFeatureExtractor(std::shared_ptr<FeatureExtracting> stage);
  virtual std::shared_ptr<AudioEncoding> audioEncoder() const;
  virtual void setAudioEncoder(std::shared_ptr<AudioEncoding> stage);
  virtual std::shared_ptr<TextDecoding> textDecoder() const;
  virtual void setTextDecoder(std::shared_ptr<TextDecoding> stage);
  virtual std::shared_ptr<SegmentSeeking> segmentSeeker() const;
  virtual void setSegmentSeeker(std::shared_ptr<SegmentSeeking> stage);
  virtual std::shared_ptr<const VoiceActivityDetector> voiceActivityDetector() const;
  virtual void setVoiceActivityDetector(std::shared_ptr<const VoiceActivityDetector> detector);

  virtual TranscriptionTimings currentTimings() const;
  virtual std::shared_ptr<Progress> progress() const;

  virtual std::optional<std::filesystem::path> modelFolder() const;
  virtual void setModelFolder(std::optional<std::filesystem::path> folder);
  virtual std::optional<std::filesystem::path> tokenizerFolder() const;
  virtual void setTokenizerFolder(std::optional<std::filesystem::path> folder);
  virtual bool useBackgroundDownloadSession() const;

  virtual SegmentDiscoveryCallback segmentDiscoveryCallback() const;
  virtual void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback);
  virtual ModelStateCallback modelStateCallback() const;
  virtual void setModelStateCallback(ModelStateCallback callback);
  virtual TranscriptionStateCallback transcriptionStateCallback() const;
  virtual void setTranscriptionStateCallback(TranscriptionStateCallback callback);

  // Catalogue and download, for callers without an object (see ModelCatalog).
  static const std::string& deviceName() { return ModelCatalog::deviceName(); }
  static ModelSupport recommendedModels() { return ModelCatalog::recommendedModels(); }
  static ModelSupport recommendedRemoteModels(const ModelCatalog::HubAccess& hub) {
    return ModelCatalog::recommendedRemoteModels(hub);
  }
  static ModelSupportConfig fetchModelSupportConfig(const ModelCatalog::HubAccess& hub) {
    return ModelCatalog::fetchModelSupportConfig(hub);
  }
  static std::vector<std::string> fetchAvailableModels(const ModelCatalog::HubAccess& hub,
                                                       const std::vector<std::string>& globs) {
    return ModelCatalog::fetchAvailableModels(hub, globs);
  }
  static std::filesystem::path download(const std::string& variant, const ModelCatalog::HubAccess& hub,
                                        bool useBackgroundSession = false,
                                        const ModelCatalog::DownloadProgressCallback& progressCallback = {},
                                        std::stop_token stop = {}) {
    return ModelCatalog::download(variant, hub, useBackgroundSession, progressCallback, stop);
  }

  // --- Models ---------------------------------------------------------------------------

  // Sets the model folder: the given one, or the repository's variant downloaded when
  // `download` is set. Throws WhisperError(modelsUnavailable) "Model not found. ..." when
  // the download fails; the folder is unchanged then.
  virtual void setupModels(const std::optional<std::string>& model, const ModelCatalog::HubAccess& hub,
                           const std::optional<std::string>& modelFolder, bool download);
  virtual void prewarmModels();
  // Loads the three stages from the model folder (prewarm mode: loads and drops each), then
  // the tokenizer. On failure the stages loaded by this run are released, the state returns
  // to `unloaded` and the error is rethrown.
  void loadModels(bool prewarmMode = false) override;
  void loadTokenizerIfNeeded() override;
  virtual void unloadModels();
  // Stops any recording of the audio processor and resets the timings; models and state
  // are kept.
  virtual void clearState();
  // Sends every later log line of the package to `callback` (none: back to the system log).
  virtual void loggingCallback(tallow::Logging::Callback callback);

  // --- Language detection ---------------------------------------------------------------

  virtual LanguageDetection detectLanguage(const std::filesystem::path& audioPath);
  virtual LanguageDetection detectLanguage(const std::vector<float>& audioArray);

  // --- Sample arrays --------------------------------------------------------------------

  // One array of 16 kHz mono samples starting at `audioArrayOffset` of a longer recording.
  // Audio longer than a window with the `vad` chunking strategy is cut at silences and its
  // chunks transcribed concurrently; results are in the array's coordinates, in time order.
  // Throws the model load's, the task's and the chunker's errors, the first failing chunk's
  // error, and platform::CancellationError.
  TranscriptionResults transcribe(const std::vector<float>& audioArray,
                                  const std::optional<DecodingOptions>& decodeOptions = std::nullopt,
                                  const TranscriptionCallback& callback = {},
                                  const SegmentDiscoveryCallback& segmentCallback = {},
                                  std::stop_token stop = {}) override;
  TranscriptionResults transcribe(const std::vector<float>& audioArray, std::int64_t audioArrayOffset,
                                  const std::optional<DecodingOptions>& decodeOptions,
                                  const TranscriptionCallback& callback = {},
                                  const SegmentDiscoveryCallback& segmentCallback = {},
                                  std::stop_token stop = {}) override;
  TranscriptionResults runTranscribeTask(const std::vector<float>& audioArray,
                                         const std::optional<DecodingOptions>& decodeOptions,
                                         const TranscriptionCallback& callback,
                                         const SegmentDiscoveryCallback& segmentCallback,
                                         std::stop_token stop = {}) override;
  std::unique_ptr<TranscribeTask> setupTranscribeTask(
      TranscriptionTimings timings, std::shared_ptr<Progress> progress,
      std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<FeatureExtracting> featureExtractor,
      std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<SegmentSeeking> segmentSeeker,
      std::shared_ptr<TextDecoding> textDecoder, std::shared_ptr<const WhisperTokenizer> tokenizer) override;

  // Several arrays, each with its own options and seek offset, in batches of the largest
  // worker count. Never throws: one outcome per input, in input order (one failure for
  // unbalanced arguments).
  std::vector<TranscriptionOutcome> transcribeWithOptions(
      const std::vector<std::vector<float>>& audioArrays,
      const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
      const std::optional<std::vector<std::int64_t>>& seekOffsets = std::nullopt,
      const TranscriptionCallback& callback = {}, std::stop_token stop = {}) override;
  std::vector<TranscriptionOutcome> transcribeWithResults(
      const std::vector<std::vector<float>>& audioArrays,
      const std::optional<DecodingOptions>& decodeOptions = std::nullopt,
      const TranscriptionCallback& callback = {}, std::stop_token stop = {}) override;
  virtual std::vector<std::optional<TranscriptionResults>> transcribe(
      const std::vector<std::vector<float>>& audioArrays,
      const std::optional<DecodingOptions>& decodeOptions = std::nullopt,
      const TranscriptionCallback& callback = {}, std::stop_token stop = {});

  // --- Files ----------------------------------------------------------------------------

  // One file, read whole or streamed as the audio options say. Throws the reader's, the
  // stream's and the transcription's errors.
  virtual TranscriptionResults transcribe(
      const std::filesystem::path& audioPath,
      const std::optional<AudioInputOptions>& audioInputOptions = std::nullopt,
      const std::optional<DecodingOptions>& decodeOptions = std::nullopt,
      const TranscriptionCallback& callback = {}, std::stop_token stop = {});
  // Several files; never throws: one outcome per path, in path order.
  virtual std::vector<TranscriptionOutcome> transcribeWithResults(
      const std::vector<std::filesystem::path>& audioPaths,
      const std::optional<AudioInputOptions>& audioInputOptions = std::nullopt,
      const std::optional<DecodingOptions>& decodeOptions = std::nullopt,
      const TranscriptionCallback& callback = {}, std::stop_token stop = {});
  virtual std::vector<std::optional<TranscriptionResults>> transcribe(
      const std::vector<std::filesystem::path>& audioPaths,
      const std::optional<AudioInputOptions>& audioInputOptions = std::nullopt,
      const std::optional<DecodingOptions>& decodeOptions = std::nullopt,
      const TranscriptionCallback& callback = {}, std::stop_token stop = {});

  // Opens a file's chunk stream for incremental loading: chunks of at most `maxChunkLength`
  // samples cut at silences, read ahead by a producer that `stop` cancels. Throws the
  // opener's errors.
  std::unique_ptr<FileChunkStream> openFileStream(const std::filesystem::path& audioPath,
                                                  const AudioInputOptions& options,
                                                  std::int64_t maxChunkLength, std::stop_token stop) override;

 protected:
  // A subclass builds itself like create(): this constructor, then applyConfiguration and
  // initialize, so that initialize's steps reach the subclass's overrides.
  Susurra();
  // Steps after the object exists: folder setup, prewarming and loading, through virtual calls.
  void initialize(const SusurraConfig& config);
  void applyConfiguration(const SusurraConfig& config);

  void setModelState(tallow::ModelState state);
  // Loads the models unless they are loaded; concurrent transcriptions load them once.
  void loadModelsIfNeeded();
  void reportTranscriptionState(TranscriptionState state) const;
  std::int64_t windowSamples() const;
  std::shared_ptr<const VoiceActivityDetector> chunkingDetector() const;
  void updateTimings(const std::function<void(TranscriptionTimings&)>& change);
  TranscriptionResults transcribeFileStream(FileChunkStream& stream,
                                            const std::optional<DecodingOptions>& options,
                                            const TranscriptionCallback& callback, bool emitStateCallbacks,
                                            std::stop_token stop);

 private:
  SusurraState state_;
  SusurraStages stages_;
  ModelLoader models_;
  LanguageDetector languages_;
  ArrayTranscriber arrays_;
  FileTranscriber files_;
};

}  // namespace susurra
