// The offline Parakeet Unified recognizer: a clip is cut into windows of just under 15 s
// that overlap by 2 s, each window is encoded and decoded from a fresh decoder state, and
// the windows' tokens are stitched with the long-audio merge. As a streaming engine it
// buffers the audio and transcribes all of it at finish().
//
// Thread-safe: operations run one at a time. The partial callback is called from inside
// finish() and must not call back into this recognizer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/asr/TranscriptRescorer.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/asr/unified/UnifiedBatchLayout.hpp"
#include "Rivulet/asr/unified/UnifiedRecognizer.hpp"

namespace rivulet {

class UnifiedAsrManager final : public UnifiedRecognizer {
 public:
  struct TranscriptionWithTimings {
    std::string text;
    std::vector<TokenTiming> tokenTimings;
  };

  static constexpr double kMergeOverlapSeconds = 2.0;

  UnifiedAsrManager(std::optional<platform::ModelConfiguration> configuration, UnifiedConfig config,
                    UnifiedEncoderPrecision encoderPrecision,
                    FolderModelLoader modelLoader = platformModelLoader());

  std::string displayName() const override { return "Parakeet Unified 0.6B (offline 15s batch)"; }

  // loadModels loads the offline encoder of the precision.

  // Every later transcription is rescored through it (the timings stay unrescored).
  void configureVocabularyBoosting(std::shared_ptr<const TranscriptRescorer> rescorer);

  // 16 kHz mono samples to text. Throws ASRError(notInitialized) before loading, and the
  // models' errors; no partial text then.
  std::string transcribe(std::span<const float> samples);
  TranscriptionWithTimings transcribeWithTimings(std::span<const float> samples);

  void appendAudio(const platform::PcmBuffer& buffer) override;
  void processBufferedAudio() override {}
  // Transcribes everything buffered, then empties the buffer and remembers the text. A
  // failure leaves buffer and text as they were.
  std::string finish() override;
  void reset() override;
  void cleanup() noexcept override;
  // The text of the last finish().
  std::string getPartialTranscript() const override;

  const UnifiedBatchLayout& layout() const { return layout_; }

  // Timings of `tokens` (0.08 s frames): pieces with the word mark as a space; an overlap
  // pulls the earlier end back, and the last end is cut to `clipDuration`, never before
  // its start. Ids without a piece are skipped.
  static std::vector<TokenTiming> tokenTimings(const std::vector<FrameToken>& tokens, double secondsPerFrame,
                                               const Tokenizer& tokenizer,
                                               std::optional<double> clipDuration);

 private:
  TranscriptionWithTimings run(std::span<const float> samples, bool wantTimings) QUEDRA_REQUIRES(mutex_);
  std::vector<FrameToken> decodedTokens(std::span<const float> samples) QUEDRA_REQUIRES(mutex_);
  std::vector<FrameToken> transcribeWindow(std::span<const float> samples, std::int64_t chunkStart,
                                           std::int64_t chunkEnd) QUEDRA_REQUIRES(mutex_);

  const UnifiedBatchLayout layout_;
  std::vector<float> bufferedSamples_ QUEDRA_GUARDED_BY(mutex_);
  std::string lastTranscript_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const TranscriptRescorer> rescorer_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
