/*
 * Keeps the pipeline stages behind one mutex and hands out shared pointers, so a caller goes on
 * using the stage it fetched even if a setter swaps it meanwhile. A configuration fills the
 * holders in one go, and the macro-made accessors read or replace them singly. Within this class a
 * tokenizer reaches the decoder through setTokenizer alone, so that call has to follow a change of
 * decoder.
 */
#include "Susurra/main/SusurraStages.hpp"

#include <utility>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/encoding/AudioEncoder.hpp"
#include "Susurra/encoding/FeatureExtractor.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/seeking/SegmentSeeker.hpp"
#include "Susurra/vad/EnergyVAD.hpp"

namespace susurra {

void SusurraStages::apply(const SusurraConfig& config) {
  platform::MutexLock lock(mutex_);
  audioProcessor_ = config.audioProcessor ? config.audioProcessor : std::make_shared<AudioProcessor>();
  featureExtractor_ =
      config.featureExtractor ? config.featureExtractor : std::make_shared<FeatureExtractor>();
  audioEncoder_ = config.audioEncoder ? config.audioEncoder : std::make_shared<AudioEncoder>();
  textDecoder_ = config.textDecoder ? config.textDecoder : std::make_shared<TextDecoder>();
  // Without configured filters the decoder is left untouched, so a supplied decoder keeps those it
  // came with.
  if (config.logitsFilters) textDecoder_->setLogitsFilters(*config.logitsFilters);
  segmentSeeker_ = config.segmentSeeker ? config.segmentSeeker : std::make_shared<SegmentSeeker>();
  // No default is filled in: null stays visible to callers, and chunkingDetector supplies a
  // substitute.
  voiceActivityDetector_ = config.voiceActivityDetector;
}

std::shared_ptr<const WhisperTokenizer> SusurraStages::tokenizer() const {
  platform::MutexLock lock(mutex_);
  return tokenizer_;
}

void SusurraStages::setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) {
  std::shared_ptr<TextDecoding> decoder;
  {
    platform::MutexLock lock(mutex_);
    // Copied, not moved, because the parameter is still needed for the decoder after the lock is
    // released.
    tokenizer_ = tokenizer;
    decoder = textDecoder_;
  }
  // Decoding uses the tokenizer the object holds.
  if (decoder) decoder->setTokenizer(std::move(tokenizer));
}

// Pasting builds the member name, so audioProcessor yields audioProcessor_. The getter copies the
// pointer while the lock is held.
#define SUSURRA_STAGE(Type, name, Name)       \
  Type SusurraStages::name() const {          \
    platform::MutexLock lock(mutex_);         \
    return name##_;                           \
  }                                           \
  void SusurraStages::set##Name(Type value) { \
    platform::MutexLock lock(mutex_);         \
    name##_ = std::move(value);               \
  }

SUSURRA_STAGE(std::shared_ptr<AudioProcessing>, audioProcessor, AudioProcessor)
SUSURRA_STAGE(std::shared_ptr<FeatureExtracting>, featureExtractor, FeatureExtractor)
SUSURRA_STAGE(std::shared_ptr<AudioEncoding>, audioEncoder, AudioEncoder)
SUSURRA_STAGE(std::shared_ptr<TextDecoding>, textDecoder, TextDecoder)
SUSURRA_STAGE(std::shared_ptr<SegmentSeeking>, segmentSeeker, SegmentSeeker)
SUSURRA_STAGE(std::shared_ptr<const VoiceActivityDetector>, voiceActivityDetector, VoiceActivityDetector)

#undef SUSURRA_STAGE

std::int64_t SusurraStages::windowSamples() const {
  // A null extractor and one that reports no window size both end at the default of 480000.
  auto extractor = featureExtractor();
  return (extractor ? extractor->windowSamples() : std::nullopt).value_or(Constants::defaultWindowSamples);
}

std::shared_ptr<const VoiceActivityDetector> SusurraStages::chunkingDetector() const {
  if (auto detector = voiceActivityDetector()) return detector;
  // Built anew on each such call and not stored, so voiceActivityDetector() still returns null
  // afterwards.
  return std::make_shared<EnergyVAD>(16000, 1600, 0, 0.02f);
}

void SusurraStages::stopRecording() const {
  if (auto processor = audioProcessor()) processor->stopRecording();
}

}  // namespace susurra
