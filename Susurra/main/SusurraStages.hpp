// The replaceable stages of one Whisper main object (audio processor, feature extractor,
// audio encoder, text decoder, segment seeker, voice-activity detector) and the tokenizer
// decoding uses, with what they decide for every transcription: the window length and the
// detector that cuts audio at silences.
//
// Thread-safe: the holders are read and written under one lock; the stages themselves are
// shared and used outside it. Stages are replaced while no transcription runs.
#pragma once

#include <cstdint>
#include <memory>

#include "Susurra/main/SusurraConfig.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "platform/core/Mutex.hpp"

namespace susurra {

class SusurraStages {
 public:
  SusurraStages() = default;
  SusurraStages(const SusurraStages&) = delete;
  SusurraStages& operator=(const SusurraStages&) = delete;

  // Takes the configuration's stages, or the package's own where it gives none, and hands
  // the configuration's logits filters to the text decoder.
  void apply(const SusurraConfig& config);

  std::shared_ptr<const WhisperTokenizer> tokenizer() const;
  // Also hands the tokenizer (or its absence) to the text decoder.
  void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer);

  std::shared_ptr<AudioProcessing> audioProcessor() const;
  void setAudioProcessor(std::shared_ptr<AudioProcessing> stage);
  std::shared_ptr<FeatureExtracting> featureExtractor() const;
  void setFeatureExtractor(std::shared_ptr<FeatureExtracting> stage);
  std::shared_ptr<AudioEncoding> audioEncoder() const;
  void setAudioEncoder(std::shared_ptr<AudioEncoding> stage);
  std::shared_ptr<TextDecoding> textDecoder() const;
  void setTextDecoder(std::shared_ptr<TextDecoding> stage);
  std::shared_ptr<SegmentSeeking> segmentSeeker() const;
  void setSegmentSeeker(std::shared_ptr<SegmentSeeking> stage);
  std::shared_ptr<const VoiceActivityDetector> voiceActivityDetector() const;
  void setVoiceActivityDetector(std::shared_ptr<const VoiceActivityDetector> detector);

  // Samples per window: the feature extractor's, else the package default.
  std::int64_t windowSamples() const;
  // The detector set, else a fresh energy detector that is not kept.
  std::shared_ptr<const VoiceActivityDetector> chunkingDetector() const;
  // Stops any recording of the audio processor.
  void stopRecording() const;

 private:
  mutable platform::Mutex mutex_;
  std::shared_ptr<const WhisperTokenizer> tokenizer_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<AudioProcessing> audioProcessor_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<FeatureExtracting> featureExtractor_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<AudioEncoding> audioEncoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<TextDecoding> textDecoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<SegmentSeeking> segmentSeeker_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const VoiceActivityDetector> voiceActivityDetector_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace susurra
