/*
 * Passes calls on to the part that does the work and decides only the start-up order and how
 * overloads build on one another. create constructs the object, applies the configuration and then
 * initialises it, which resolves the folder and may prewarm and load. Short overloads call fuller
 * virtual ones, so an override of the fuller form also catches the short. Control can come back:
 * loadModelsIfNeeded enters the loader, which calls loadModels here, which enters the loader
 * again. The parts are built on one shared state_ and stages_.
 */
#include "Susurra/main/Susurra.hpp"

#include "Susurra/transcription/TranscribeTask.hpp"

namespace susurra {

using tallow::Logging;
using tallow::ModelState;

// The parts are handed state_, stages_ and this object by reference. Members are built in
// declaration order, so state_ and stages_ stay declared before the parts, and models_ before
// languages_ and arrays_. A part may only store *this here, because the object is not complete
// yet.
Susurra::Susurra()
    : models_(state_, stages_, *this),
      languages_(stages_, models_),
      arrays_(state_, stages_, models_, *this),
      files_(state_, stages_, *this) {}

// The body runs before the members are destroyed, so the stages still exist when recording stops.
Susurra::~Susurra() { stages_.stopRecording(); }

std::shared_ptr<Susurra> Susurra::create(const SusurraConfig& config) {
  // Plain new, because make_shared cannot reach the protected constructor.
  std::shared_ptr<Susurra> object(new Susurra());
  // Goes before initialize, whose steps read compute options and the download session from the
  // state. If a step throws, the shared pointer destroys the object.
  object->applyConfiguration(config);
  object->initialize(config);
  return object;
}

void Susurra::applyConfiguration(const SusurraConfig& config) {
  state_.apply(config);
  stages_.apply(config);
  // The level belongs to the whole package, so the object configured last sets it for all; without
  // `verbose`, config.logLevel is ignored.
  Logging::updateLogLevel(config.verbose ? config.logLevel : Logging::LogLevel::none);
}

// An unset `prewarm` counts as no; an unset `load` follows config.modelFolder. With only
// `download` set, the folder is fetched but no model is loaded yet, while a given folder loads at
// once.
void Susurra::initialize(const SusurraConfig& config) {
  setupModels(config.model, ModelLoader::hubAccess(config), config.modelFolder, config.download);
  if (config.prewarm.value_or(false)) {
    Logging::info("Prewarming models...");
    prewarmModels();
  }
  // The configuration's own folder decides, not one downloaded just now.
  if (config.load.value_or(config.modelFolder.has_value())) {
    Logging::info("Loading models...");
    loadModels(false);
  }
}

// --- State and stages ---------------------------------------------------------------------

ModelVariant Susurra::modelVariant() const { return state_.modelVariant(); }
ModelState Susurra::modelState() const { return state_.modelState(); }
void Susurra::setModelState(ModelState state) { state_.setModelState(state); }
ModelComputeOptions Susurra::modelCompute() const { return state_.modelCompute(); }
// The loader copies the options once per load, so a change while models are loaded waits for the
// next load.
void Susurra::setModelCompute(ModelComputeOptions options) { state_.setModelCompute(options); }
AudioInputOptions Susurra::audioInputOptions() const { return state_.audioInputOptions(); }
void Susurra::setAudioInputOptions(AudioInputOptions options) {
  state_.setAudioInputOptions(std::move(options));
}

std::shared_ptr<const WhisperTokenizer> Susurra::tokenizer() const { return stages_.tokenizer(); }
// A tokenizer set before loading is kept, because loadTokenizerIfNeeded returns at once when one
// exists. Setting null lets the next load read one again.
void Susurra::setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) {
  stages_.setTokenizer(std::move(tokenizer));
}

// Writes a getter and a setter that forward to the same-named methods of `part`: audioEncoder and
// AudioEncoder give audioEncoder() and setAudioEncoder(). Both spellings are arguments because the
// preprocessor cannot change case. A type with a comma outside parentheses would split into two
// arguments, so it needs an alias first.
#define SUSURRA_DELEGATE(part, Type, name, Name)     \
  Type Susurra::name() const { return part.name(); } \
  void Susurra::set##Name(Type value) { part.set##Name(std::move(value)); }

SUSURRA_DELEGATE(stages_, std::shared_ptr<AudioProcessing>, audioProcessor, AudioProcessor)
SUSURRA_DELEGATE(stages_, std::shared_ptr<FeatureExtracting>, featureExtractor, FeatureExtractor)
SUSURRA_DELEGATE(stages_, std::shared_ptr<AudioEncoding>, audioEncoder, AudioEncoder)
SUSURRA_DELEGATE(stages_, std::shared_ptr<TextDecoding>, textDecoder, TextDecoder)
SUSURRA_DELEGATE(stages_, std::shared_ptr<SegmentSeeking>, segmentSeeker, SegmentSeeker)
SUSURRA_DELEGATE(stages_, std::shared_ptr<const VoiceActivityDetector>, voiceActivityDetector,
                 VoiceActivityDetector)
SUSURRA_DELEGATE(state_, std::optional<std::filesystem::path>, modelFolder, ModelFolder)
SUSURRA_DELEGATE(state_, std::optional<std::filesystem::path>, tokenizerFolder, TokenizerFolder)
SUSURRA_DELEGATE(state_, SegmentDiscoveryCallback, segmentDiscoveryCallback, SegmentDiscoveryCallback)
SUSURRA_DELEGATE(state_, Susurra::ModelStateCallback, modelStateCallback, ModelStateCallback)
SUSURRA_DELEGATE(state_, Susurra::TranscriptionStateCallback, transcriptionStateCallback,
                 TranscriptionStateCallback)

#undef SUSURRA_DELEGATE

TranscriptionTimings Susurra::currentTimings() const { return state_.currentTimings(); }
// Takes a function, not new values, so that a read and a write, as when load adds prewarmLoadTime
// to its own time, happen as one step under the state's lock.
void Susurra::updateTimings(const std::function<void(TranscriptionTimings&)>& change) {
  state_.updateTimings(change);
}
std::shared_ptr<Progress> Susurra::progress() const { return state_.progress(); }
bool Susurra::useBackgroundDownloadSession() const { return state_.useBackgroundDownloadSession(); }
void Susurra::reportTranscriptionState(TranscriptionState state) const {
  state_.reportTranscriptionState(state);
}
std::int64_t Susurra::windowSamples() const { return stages_.windowSamples(); }
std::shared_ptr<const VoiceActivityDetector> Susurra::chunkingDetector() const {
  return stages_.chunkingDetector();
}

void Susurra::clearState() {
  stages_.stopRecording();
  state_.resetTimings();
}

// Replaces the callback for all objects, not just this one.
void Susurra::loggingCallback(tallow::Logging::Callback callback) {
  Logging::updateCallback(std::move(callback));
}

// --- Models -------------------------------------------------------------------------------

void Susurra::setupModels(const std::optional<std::string>& model, const ModelCatalog::HubAccess& hub,
                          const std::optional<std::string>& modelFolder, bool download) {
  models_.setup(model, hub, modelFolder, download);
}
// Calls the virtual loadModels, so an override of it sees prewarming too.
void Susurra::prewarmModels() { loadModels(true); }
void Susurra::loadModels(bool prewarmMode) { models_.load(prewarmMode); }
// The loader holds its lock while it calls loadModels on this object, so an override of loadModels
// should not call this method.
void Susurra::loadModelsIfNeeded() { models_.loadIfNeeded(); }
// The loader calls this at the end of a full load. Without a tokenizer already set, it needs the
// encoder's and decoder's sizes and throws when they are absent.
void Susurra::loadTokenizerIfNeeded() { models_.loadTokenizer(); }
void Susurra::unloadModels() { models_.unload(); }

// --- Language detection -------------------------------------------------------------------

Susurra::LanguageDetection Susurra::detectLanguage(const std::filesystem::path& audioPath) {
  // The file's samples go through the virtual array overload, so overriding that one covers files
  // too.
  return detectLanguage(LanguageDetector::openingSamples(audioPath));
}
Susurra::LanguageDetection Susurra::detectLanguage(const std::vector<float>& audioArray) {
  return languages_.detect(audioArray);
}

// --- Sample arrays ------------------------------------------------------------------------

TranscriptionResults Susurra::transcribe(const std::vector<float>& audioArray,
                                         const std::optional<DecodingOptions>& decodeOptions,
                                         const TranscriptionCallback& callback,
                                         const SegmentDiscoveryCallback& segmentCallback,
                                         std::stop_token stop) {
  // Six arguments fit only the overload with an offset, so this cannot call itself; 0 places the
  // array at the start of the recording.
  return transcribe(audioArray, 0, decodeOptions, callback, segmentCallback, stop);
}

TranscriptionResults Susurra::transcribe(const std::vector<float>& audioArray, std::int64_t audioArrayOffset,
                                         const std::optional<DecodingOptions>& decodeOptions,
                                         const TranscriptionCallback& callback,
                                         const SegmentDiscoveryCallback& segmentCallback,
                                         std::stop_token stop) {
  return arrays_.transcribe(audioArray, audioArrayOffset, decodeOptions, callback, segmentCallback, stop);
}

TranscriptionResults Susurra::runTranscribeTask(const std::vector<float>& audioArray,
                                                const std::optional<DecodingOptions>& decodeOptions,
                                                const TranscriptionCallback& callback,
                                                const SegmentDiscoveryCallback& segmentCallback,
                                                std::stop_token stop) {
  return arrays_.runTask(audioArray, decodeOptions, callback, segmentCallback, stop);
}

std::unique_ptr<TranscribeTask> Susurra::setupTranscribeTask(
    TranscriptionTimings timings, std::shared_ptr<Progress> progress,
    std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<FeatureExtracting> featureExtractor,
    std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<SegmentSeeking> segmentSeeker,
    std::shared_ptr<TextDecoding> textDecoder, std::shared_ptr<const WhisperTokenizer> tokenizer) {
  // Works from its arguments alone and reads none of the object's own stages or timings, so the
  // caller chooses each part. The timings are a copy, and the caller owns the returned task.
  return ArrayTranscriber::makeTask(timings, std::move(progress), std::move(audioProcessor),
                                    std::move(featureExtractor), std::move(audioEncoder),
                                    std::move(segmentSeeker), std::move(textDecoder), std::move(tokenizer));
}

std::vector<TranscriptionOutcome> Susurra::transcribeWithOptions(
    const std::vector<std::vector<float>>& audioArrays,
    const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
    const std::optional<std::vector<std::int64_t>>& seekOffsets, const TranscriptionCallback& callback,
    std::stop_token stop) {
  return arrays_.transcribeWithOptions(audioArrays, decodeOptionsArray, seekOffsets, callback, stop);
}

std::vector<TranscriptionOutcome> Susurra::transcribeWithResults(
    const std::vector<std::vector<float>>& audioArrays, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, std::stop_token stop) {
  // Repeats the options once per array, so the two lists match in length: three arrays give three
  // copies, no arrays an empty list.
  return transcribeWithOptions(audioArrays,
                               std::vector<std::optional<DecodingOptions>>(audioArrays.size(), decodeOptions),
                               std::nullopt, callback, stop);
}

std::vector<std::optional<TranscriptionResults>> Susurra::transcribe(
    const std::vector<std::vector<float>>& audioArrays, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, std::stop_token stop) {
  // An optional has no room for an error; callers that need the reason for a failure use
  // transcribeWithResults.
  return toOptionalArrays(transcribeWithResults(audioArrays, decodeOptions, callback, stop));
}

// --- Files --------------------------------------------------------------------------------

TranscriptionResults Susurra::transcribe(const std::filesystem::path& audioPath,
                                         const std::optional<AudioInputOptions>& audioInputOptions,
                                         const std::optional<DecodingOptions>& decodeOptions,
                                         const TranscriptionCallback& callback, std::stop_token stop) {
  return files_.transcribe(audioPath, audioInputOptions, decodeOptions, callback, stop);
}

std::vector<TranscriptionOutcome> Susurra::transcribeWithResults(
    const std::vector<std::filesystem::path>& audioPaths,
    const std::optional<AudioInputOptions>& audioInputOptions,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  return files_.transcribeWithResults(audioPaths, audioInputOptions, decodeOptions, callback, stop);
}

std::vector<std::optional<TranscriptionResults>> Susurra::transcribe(
    const std::vector<std::filesystem::path>& audioPaths,
    const std::optional<AudioInputOptions>& audioInputOptions,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  // Goes through the virtual form for paths, so an override of that one decides these results too.
  return toOptionalArrays(
      transcribeWithResults(audioPaths, audioInputOptions, decodeOptions, callback, stop));
}

std::unique_ptr<FileChunkStream> Susurra::openFileStream(const std::filesystem::path& audioPath,
                                                         const AudioInputOptions& options,
                                                         std::int64_t maxChunkLength, std::stop_token stop) {
  return files_.openStream(audioPath, options, maxChunkLength, stop);
}

TranscriptionResults Susurra::transcribeFileStream(FileChunkStream& stream,
                                                   const std::optional<DecodingOptions>& options,
                                                   const TranscriptionCallback& callback,
                                                   bool emitStateCallbacks, std::stop_token stop) {
  // The stream is borrowed: it must outlive the call and remains the caller's afterwards.
  return files_.transcribeStream(stream, options, callback, emitStateCallbacks, stop);
}

}  // namespace susurra
