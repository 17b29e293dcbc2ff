// The streaming Sortformer diarizer's front end: 16 kHz samples in pieces become log-mel
// frames exactly as a centred whole-signal spectrogram would compute them (a frame is
// emitted once its window lies inside the received audio), and the mel frames are cut into
// model chunks of core plus left and right context. Memory stays bounded by one chunk.
//
// Not thread-safe; the diarizer calls it under its own lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "Rivulet/models/SortformerConfig.hpp"

namespace rivulet::detail {

struct MelChunk {
  std::vector<float> mel;  // frame-major, melFeatures values per frame
  int melLength = 0;
  int leftContext = 0;   // model frames of left context
  int rightContext = 0;  // model frames of right context
};

class SortformerMelStream {
 public:
  explicit SortformerMelStream(const SortformerConfig& config);

  void reset();
  // Appends samples and emits the mel frames they complete; false (nothing taken) once the
  // tail was flushed.
  bool append(std::span<const float> samples);
  // Emits the frames the end of the audio completes (one per whole hop of audio, as the
  // model's publisher counts them; a window reaching past the end sees silence) and refuses
  // audio from then on.
  void flushTail();
  // From now on chunks take the right context the stream has left, down to none, so that
  // every frame gets into a chunk core: the end of the stream is diarized as the model's
  // publisher diarizes the end of a recording.
  void finishChunks();
  // The next chunk whose right context is complete (or, once finishing, as complete as the
  // stream allows); consumeChunk() moves past its core, so a chunk whose inference failed is
  // offered again.
  std::optional<MelChunk> peekChunk() const;
  void consumeChunk();

  bool exhausted() const { return exhausted_; }
  std::int64_t realSamplesReceived() const { return realSamples_; }
  // Mel frames of the received audio (not counting padding frames).
  std::int64_t melFramesOfAudio() const { return melFramesEmitted_; }

 private:
  void emit(int frames);
  // The end of the next chunk's core and its right context in mel frames, when the chunk
  // may run.
  std::optional<std::pair<std::int64_t, std::int64_t>> nextChunk() const;

  SortformerConfig config_;
  AudioMelSpectrogram spectrogram_;
  std::vector<float> audio_;  // unconsumed samples, led by the window's half of padding at the start
  float lastSample_ = 0;
  std::int64_t melFramesEmitted_ = 0;
  std::int64_t realSamples_ = 0;
  bool exhausted_ = false;
  bool finishing_ = false;
  std::vector<float> features_;
  std::int64_t startFeat_ = 0;
};

}  // namespace rivulet::detail
