// The streaming Parakeet Unified recognizer. Each time a chunk of new audio has arrived it
// encodes one window of left context, the chunk and a short look-ahead, and decodes only
// the frames no earlier window decoded and that are not look-ahead; the hypothesis carries
// over between windows. With a vocabulary rescorer the transcript is committed in segments
// of at least 15 s of audio cut at a word start, each rescored against its audio.
//
// Thread-safe: operations run one at a time. The partial callback is called from inside
// the operation that changed the transcript and must not call back into this recognizer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/TranscriptRescorer.hpp"
#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/asr/result/WordTiming.hpp"
#include "Rivulet/asr/unified/UnifiedRecognizer.hpp"
#include "Rivulet/asr/unified/UnifiedStreamingWindower.hpp"

namespace rivulet {

class StreamingUnifiedAsrManager final : public UnifiedRecognizer {
 public:
  static constexpr double kVocabSegmentSeconds = 15.0;
  static constexpr double kVocabPreRollSeconds = 1.0;

  StreamingUnifiedAsrManager(std::optional<platform::ModelConfiguration> configuration, UnifiedConfig config,
                             UnifiedEncoderPrecision encoderPrecision,
                             FolderModelLoader modelLoader = platformModelLoader());

  // "Parakeet Unified 0.6B (<latency>ms)"
  std::string displayName() const override;

  // loadModels loads the encoder for the precision and this geometry.

  // From now on the transcript is committed in rescored segments; the text decoded so far
  // stays as it is. Replaces an earlier rescorer and restarts the audio kept for it.
  void configureVocabularyBoosting(std::shared_ptr<const TranscriptRescorer> rescorer);

  void appendAudio(const platform::PcmBuffer& buffer) override;
  // appendAudio for samples already at 16 kHz mono.
  void appendSamples(std::span<const float> samples);
  // Decodes every window whose chunk (and, the first time, look-ahead) has arrived.
  // Throws ASRError(notInitialized) before loading.
  void processBufferedAudio() override;
  // Decodes the rest, the last window without look-ahead, and returns the transcript.
  // Later calls plan nothing more and return the same text until reset().
  std::string finish() override;
  void reset() override;
  void cleanup() noexcept override;
  std::string getPartialTranscript() const override;

  // The token timings (global seconds) decoded since the last call, unrescored.
  std::vector<TokenTiming> consumeTokenTimings();
  std::vector<WordTiming> consumeWordTimings();

  using UnifiedRecognizer::mlConfiguration;

 private:
  void requireLoaded(bool needTokenizer) const QUEDRA_REQUIRES(mutex_);
  void runWindows(bool isFinal) QUEDRA_REQUIRES(mutex_);
  void processWindow(const UnifiedStreamingWindower::WindowPlan& plan) QUEDRA_REQUIRES(mutex_);
  void trimSamples() QUEDRA_REQUIRES(mutex_);
  void maybeRescoreSegment(bool force) QUEDRA_REQUIRES(mutex_);
  void dropVocabAudio(std::int64_t count) QUEDRA_REQUIRES(mutex_);
  void resetStream() QUEDRA_REQUIRES(mutex_);
  std::string currentTranscript() const QUEDRA_REQUIRES(mutex_);

  std::vector<float> samples_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t samplesGlobalStart_ QUEDRA_GUARDED_BY(mutex_) = 0;
  UnifiedStreamingWindower windower_ QUEDRA_GUARDED_BY(mutex_);
  std::string transcriptCache_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<TokenTiming> pendingTokenTimings_ QUEDRA_GUARDED_BY(mutex_);

  std::shared_ptr<const TranscriptRescorer> rescorer_ QUEDRA_GUARDED_BY(mutex_);
  std::string rescoredTranscript_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<TokenTiming> vocabTimings_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<float> vocabAudio_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t vocabAudioGlobalStart_ QUEDRA_GUARDED_BY(mutex_) = 0;
};

// Of `timings`, how many to commit: all when forced, else those before the last word start
// (none when that is the first timing or there is none).
std::optional<std::size_t> unifiedVocabSegmentCut(const std::vector<TokenTiming>& timings, bool force);
// The timings that start at or after `segmentStartSeconds`, moved to start from there.
std::vector<TokenTiming> unifiedSegmentLocalTimings(const std::vector<TokenTiming>& timings,
                                                    double segmentStartSeconds);

}  // namespace rivulet
