// Where long audio is cut: the chunk geometry, the end of speech, chunk starts on a regular
// grid or moved into nearby pauses so that seams fall between words, and the stretch of
// audio each chunk's window reads.
//
// A value over a sample source it does not own: the source must outlive the layout and
// every call on it. No operation changes the layout; calls may run concurrently as far as
// the source allows. Operations that read samples throw the sample source's error and
// return nothing partial.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Rivulet/asr/TdtWindowOptions.hpp"
#include "Rivulet/asr/longaudio/WindowDecoder.hpp"
#include "Rivulet/audio/AudioSampleSource.hpp"

namespace rivulet {

// How a recording is chunked; the defaults are the recognizer's settings.
struct ChunkingOptions {
  // Audio two neighbouring chunks share.
  double overlapSeconds = 2.0;
  // Earlier audio read before a chunk with mel context.
  std::int64_t melContextSamples = 1280;
  // Warm-up prefix, in encoder frames, allowed before pause-aligned chunks without mel
  // context; 0 allows none.
  std::int64_t noMelWarmupPrefixFrames = 0;
};

struct ChunkStartDecision {
  std::int64_t start = 0;        // sample where the chunk's own audio begins
  bool useWarmupPrefix = false;  // decode it after a warm-up prefix of earlier audio
  friend bool operator==(const ChunkStartDecision&, const ChunkStartDecision&) = default;
};

// Every length a multiple of 1280 samples (one encoder frame).
struct ChunkGeometry {
  std::int64_t chunkSamples = 0;         // audio per chunk, left context included
  std::int64_t strideSamples = 0;        // distance between nominal chunk starts
  std::int64_t melContextSamples = 0;    // left context in use; 0 without mel context
  std::int64_t warmupPrefixSamples = 0;  // 0 unless a warm-up prefix is allowed
  friend bool operator==(const ChunkGeometry&, const ChunkGeometry&) = default;
};

// Where one chunk reads and how its window sits on the whole audio's frame line.
struct ChunkWindowPlan {
  std::int64_t readStart = 0;
  std::int64_t readEnd = 0;
  std::int64_t chunkEnd = 0;  // end of the chunk's own audio, before the speech-end cut
  std::int64_t actualAudioFrames = 0;
  TdtWindowOptions window;
};

class ChunkLayout {
 public:
  ChunkLayout(const AudioSampleSource& sampleSource, std::int64_t totalSamples, ChunkingOptions options);

  const AudioSampleSource& sampleSource() const { return *sampleSource_; }
  std::int64_t totalSamples() const { return totalSamples_; }
  const ChunkingOptions& options() const { return options_; }

  // The chunks of a decoder with these facts: mel context when it asks for it, and a
  // warm-up prefix only for pause-aligned chunks without mel context.
  ChunkGeometry geometry(const WindowDecoderFacts& facts) const;
  // The chunk length minus the overlap (at most half a chunk, whole frames), in whole
  // frames and at least one frame.
  std::int64_t strideSamples(std::int64_t chunkSamples) const;
  // Where the trailing silence begins: the end of the last 1280-sample block (counted back
  // from the end) whose RMS reaches 0.0005; totalSamples when the audio is silent
  // throughout.
  std::int64_t speechEndSamples() const;
  // 0, stride, 2 × stride, ... below totalSamples; no warm-up prefixes.
  std::vector<ChunkStartDecision> regularChunkStarts(std::int64_t strideSamples) const;
  // The grid's starts, each moved to the quietest nearby frame when one is clearly quieter
  // than its surroundings, and kept overlapping the previous chunk by at least 6 frames.
  std::vector<ChunkStartDecision> silenceAlignedChunkStarts(std::int64_t chunkSamples,
                                                            std::int64_t strideSamples,
                                                            bool canUseWarmupPrefix) const;
  // True when sound (a 320-sample block with RMS ≥ 0.003) follows within 0.2 s of `start`,
  // or the audio ends first.
  bool shouldUseWarmupPrefix(std::int64_t start) const;
  // Mean-square energy of [center − half, center + half) clipped to the audio; 0 when empty.
  float boundaryEnergyScore(std::int64_t centeredAt, std::int64_t halfWindowSamples) const;

  // The chunk whose own audio starts at `start`, read after `prefix` samples of earlier
  // audio (a warm-up whose tokens are withheld) or, without one, after melContextSamples
  // of context. With a speech end, a chunk reaching the end of the audio is widened
  // backwards to fill its window and stops reading at the speech end. None when nothing
  // of the chunk is left to read. Reads no samples.
  std::optional<ChunkWindowPlan> planChunkWindow(std::int64_t start, std::int64_t prefix,
                                                 std::int64_t melContextSamples, std::int64_t chunkSamples,
                                                 std::optional<std::int64_t> speechEnd) const;

 private:
  float meanSquareEnergy(std::int64_t from, std::int64_t to) const;

  const AudioSampleSource* sampleSource_;
  std::int64_t totalSamples_;
  ChunkingOptions options_;
};

}  // namespace rivulet
