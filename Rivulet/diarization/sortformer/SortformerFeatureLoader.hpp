// Whole-input processing's front end: the log-mel spectrogram of a whole recording (centred,
// one frame per whole hop of audio: the frames the streaming front end reaches after its
// tail flush), walked chunk by chunk with the streaming diarizer's core and contexts. A
// value; not thread-safe.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "Rivulet/models/SortformerConfig.hpp"

namespace rivulet {

class SortformerFeatureLoader {
 public:
  struct Chunk {
    std::vector<float> features;  // frame-major mel frames, left context to right context
    int length = 0;               // mel frames in `features`
    int leftOffset = 0;           // mel frames of left context
    int rightOffset = 0;          // mel frames of right context
  };

  SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio);

  // From now on chunks take the right context the recording has left, down to none, so that
  // every frame lies in a chunk core (as the model's publisher runs a recording's end).
  void finishChunks() { finishing_ = true; }
  // The next chunk with its full right context (or, once finishing, as much as is left);
  // absent at the end.
  std::optional<Chunk> next();

  int lc = 0;          // left context, mel frames
  int rc = 0;          // right context, mel frames
  int chunkLen = 0;    // core, mel frames
  int featLength = 0;  // mel frames of the recording
  int startFeat = 0;
  int endFeat = 0;
  // Chunks that have their full right context.
  int numChunks() const { return chunkLen > 0 ? std::max(0, (featLength - rc) / chunkLen) : 0; }

 private:
  std::vector<float> featSeq_;
  bool finishing_ = false;
};

}  // namespace rivulet
