#include "Susurra/main/Susurra.hpp"

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/encoding/AudioEncoder.hpp"
#include "Susurra/encoding/FeatureExtractor.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/seeking/SegmentSeeker.hpp"
#include "Susurra/vad/EnergyVAD.hpp"

namespace susurra {

using tallow::Logging;
using tallow::ModelState;

Susurra::Susurra() : progress_(std::make_shared<Progress>()) {}

Susurra::~Susurra() {
  if (auto processor = audioProcessor()) processor->stopRecording();
}

std::shared_ptr<Susurra> Susurra::create(const SusurraConfig& config) {
  std::shared_ptr<Susurra> object(new Susurra());
  object->applyConfiguration(config);
  object->initialize(config);
  return object;
}

void Susurra::applyConfiguration(const SusurraConfig& config) {
  {
    platform::MutexLock lock(mutex_);
    // Every system this runs on takes the current default for the encoder.
    modelCompute_ = config.computeOptions.value_or(ModelComputeOptions());
    audioInputOptions_ = config.audioInputConfig.value_or(AudioInputOptions());
    audioProcessor_ = config.audioProcessor ? config.audioProcessor : std::make_shared<AudioProcessor>();
    featureExtractor_ =
        config.featureExtractor ? config.featureExtractor : std::make_shared<FeatureExtractor>();
    audioEncoder_ = config.audioEncoder ? config.audioEncoder : std::make_shared<AudioEncoder>();
    textDecoder_ = config.textDecoder ? config.textDecoder : std::make_shared<TextDecoder>();
    if (config.logitsFilters) textDecoder_->setLogitsFilters(*config.logitsFilters);
    segmentSeeker_ = config.segmentSeeker ? config.segmentSeeker : std::make_shared<SegmentSeeker>();
    voiceActivityDetector_ = config.voiceActivityDetector;
    tokenizerFolder_ = config.tokenizerFolder ? config.tokenizerFolder : config.downloadBase;
    useBackgroundDownloadSession_ = config.useBackgroundDownloadSession;
    currentTimings_ = TranscriptionTimings();
  }
  Logging::updateLogLevel(config.verbose ? config.logLevel : Logging::LogLevel::none);
}

void Susurra::initialize(const SusurraConfig& config) {
  ModelCatalog::HubAccess hub;
  hub.repo = config.modelRepo.value_or(ModelCatalog::kDefaultModelRepo);
  hub.downloadBase = config.downloadBase;
  hub.token = config.modelToken;
  hub.remoteConfigName = Constants::defaultRemoteConfigName;
  hub.endpoint = config.modelEndpoint.value_or(Constants::defaultRemoteEndpoint);
  setupModels(config.model, hub, config.modelFolder, config.download);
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

ModelVariant Susurra::modelVariant() const {
  platform::MutexLock lock(mutex_);
  return modelVariant_;
}

ModelState Susurra::modelState() const {
  platform::MutexLock lock(mutex_);
  return modelState_;
}

void Susurra::setModelState(ModelState state) {
  ModelState previous;
  ModelStateCallback callback;
  {
    platform::MutexLock lock(mutex_);
    previous = modelState_;
    modelState_ = state;
    callback = modelStateCallback_;
  }
  // Every assignment reports, also when nothing changed.
  if (callback) callback(previous, state);
}

ModelComputeOptions Susurra::modelCompute() const {
  platform::MutexLock lock(mutex_);
  return modelCompute_;
}

void Susurra::setModelCompute(ModelComputeOptions options) {
  platform::MutexLock lock(mutex_);
  modelCompute_ = options;
}

AudioInputOptions Susurra::audioInputOptions() const {
  platform::MutexLock lock(mutex_);
  return audioInputOptions_;
}

void Susurra::setAudioInputOptions(AudioInputOptions options) {
  platform::MutexLock lock(mutex_);
  audioInputOptions_ = std::move(options);
}

std::shared_ptr<const WhisperTokenizer> Susurra::tokenizer() const {
  platform::MutexLock lock(mutex_);
  return tokenizer_;
}

void Susurra::setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) {
  std::shared_ptr<TextDecoding> decoder;
  {
    platform::MutexLock lock(mutex_);
    tokenizer_ = tokenizer;
    decoder = textDecoder_;
  }
  // Decoding uses the tokenizer the object holds.
  if (decoder) decoder->setTokenizer(std::move(tokenizer));
}

#define SUSURRA_PROPERTY(Type, name, Name) \
  Type Susurra::name() const {             \
    platform::MutexLock lock(mutex_);      \
    return name##_;                        \
  }                                        \
  void Susurra::set##Name(Type value) {    \
    platform::MutexLock lock(mutex_);      \
    name##_ = std::move(value);            \
  }

SUSURRA_PROPERTY(std::shared_ptr<AudioProcessing>, audioProcessor, AudioProcessor)
SUSURRA_PROPERTY(std::shared_ptr<FeatureExtracting>, featureExtractor, FeatureExtractor)
SUSURRA_PROPERTY(std::shared_ptr<AudioEncoding>, audioEncoder, AudioEncoder)
SUSURRA_PROPERTY(std::shared_ptr<TextDecoding>, textDecoder, TextDecoder)
SUSURRA_PROPERTY(std::shared_ptr<SegmentSeeking>, segmentSeeker, SegmentSeeker)
SUSURRA_PROPERTY(std::shared_ptr<const VoiceActivityDetector>, voiceActivityDetector, VoiceActivityDetector)
SUSURRA_PROPERTY(std::optional<std::filesystem::path>, modelFolder, ModelFolder)
SUSURRA_PROPERTY(std::optional<std::filesystem::path>, tokenizerFolder, TokenizerFolder)
SUSURRA_PROPERTY(SegmentDiscoveryCallback, segmentDiscoveryCallback, SegmentDiscoveryCallback)
SUSURRA_PROPERTY(Susurra::ModelStateCallback, modelStateCallback, ModelStateCallback)
SUSURRA_PROPERTY(Susurra::TranscriptionStateCallback, transcriptionStateCallback, TranscriptionStateCallback)

#undef SUSURRA_PROPERTY

TranscriptionTimings Susurra::currentTimings() const {
  platform::MutexLock lock(mutex_);
  return currentTimings_;
}

void Susurra::updateTimings(const std::function<void(TranscriptionTimings&)>& change) {
  platform::MutexLock lock(mutex_);
  change(currentTimings_);
}

std::shared_ptr<Progress> Susurra::progress() const {
  platform::MutexLock lock(mutex_);
  return progress_;
}

bool Susurra::useBackgroundDownloadSession() const {
  platform::MutexLock lock(mutex_);
  return useBackgroundDownloadSession_;
}

void Susurra::clearState() {
  if (auto processor = audioProcessor()) processor->stopRecording();
  platform::MutexLock lock(mutex_);
  currentTimings_ = TranscriptionTimings();
}

void Susurra::loggingCallback(tallow::Logging::Callback callback) {
  Logging::updateCallback(std::move(callback));
}

void Susurra::reportTranscriptionState(TranscriptionState state) const {
  if (auto callback = transcriptionStateCallback()) callback(state);
}

std::int64_t Susurra::windowSamples() const {
  auto extractor = featureExtractor();
  return (extractor ? extractor->windowSamples() : std::nullopt).value_or(Constants::defaultWindowSamples);
}

std::shared_ptr<const VoiceActivityDetector> Susurra::chunkingDetector() const {
  if (auto detector = voiceActivityDetector()) return detector;
  return std::make_shared<EnergyVAD>(16000, 1600, 0, 0.02f);
}

}  // namespace susurra
