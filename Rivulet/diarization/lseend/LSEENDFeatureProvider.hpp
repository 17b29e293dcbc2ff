// Turns an audio stream into LS-EEND model inputs one chunk at a time: resampled to the
// model's rate, cut into overlapping windows, base-10 log-mel frames normalised by the
// running mean of every frame since the last reset, cut into chunks with context and loaded
// with their decoder mask (the first convDelay frames of a stream are warm-up) into the
// stream's one LSEENDInput. Silence can push the last audio through; a snapshot (with a deep
// copy of the recurrent state) can be rolled back to.
//
// Thread-safe: one lock guards every operation. emitNextChunk() hands out the shared input;
// the caller predicts on it before asking for the next chunk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "Rivulet/diarization/lseend/LSEENDState.hpp"
#include "Rivulet/diarization/lseend/StreamingChunkQueue.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {

class LSEENDFeatureProvider {
 public:
  struct Snapshot {
    LSEENDState state;
    StreamingChunkQueue melQueue;
    StreamingChunkQueue audioQueue;
    std::vector<float> cmnMean;
    std::int64_t cmnCount = 0;
    std::int64_t decoderMaskEnd = 0;
  };

  explicit LSEENDFeatureProvider(const LSEENDMetadata& metadata);

  // Mel windows that can be emitted now.
  std::int64_t readyChunks() const;
  // Appends samples (resampled first when a rate other than the model's is given); with
  // eagerPreprocessing every complete audio window becomes mel frames at once. Throws
  // AudioConverterError with nothing appended.
  void enqueueAudio(std::span<const float> samples, std::optional<double> sampleRate,
                    bool eagerPreprocessing);
  // Reads, converts and appends a whole file; the samples added.
  std::int64_t enqueueAudioFile(const std::filesystem::path& path);
  // Appends silence enough for every real frame and the model's lagging outputs to come out,
  // ending the audio on a whole chunk.
  void drainRightContextWithSilence(bool flush);
  // Loads the next chunk into the shared input; absent when none is complete.
  LSEENDInput* emitNextChunk();
  Snapshot takeSnapshot() const;
  // Restores queues, normaliser and mask position; the recurrent state too unless keepingState.
  void rollback(Snapshot snapshot, bool keepingState);
  void reset();

 private:
  void processAudioQueue() QUEDRA_REQUIRES(mutex_);

  const LSEENDMetadata metadata_;
  const std::vector<float> decoderMask_;
  const std::int64_t flushSampleCount_;
  mutable platform::Mutex mutex_;
  std::unique_ptr<AudioMelSpectrogram> mel_ QUEDRA_PT_GUARDED_BY(mutex_);
  LSEENDInput input_ QUEDRA_GUARDED_BY(mutex_);
  StreamingChunkQueue melQueue_ QUEDRA_GUARDED_BY(mutex_);
  StreamingChunkQueue audioQueue_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<float> cmnMean_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t cmnCount_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::int64_t decoderMaskEnd_ QUEDRA_GUARDED_BY(mutex_) = 0;
};

}  // namespace rivulet
