// Settings of the online diarizer. A plain value; every field may be set, and a field left
// alone keeps its default (`DiarizerConfig{}` is the default configuration).
#pragma once

#include <cstdint>

namespace rivulet {

struct DiarizerConfig {
  // Base cosine-distance threshold: the speaker database assigns below 1.2 times it and
  // refines a speaker's embedding below 0.8 times it.
  float clusteringThreshold = 0.7f;
  // Least speech, in seconds, that founds a new speaker and that a segment must last.
  float minSpeechDuration = 1.0f;
  // Handed to the speaker database, which keeps it for callers.
  float minEmbeddingUpdateDuration = 2.0f;
  // Carried for callers; no stage reads it.
  float minSilenceGap = 0.5f;
  // Carried for callers; no stage reads it.
  std::int64_t numClusters = -1;
  // Least activity, in segmentation frames of one chunk, before a local speaker gets an
  // embedding (a float on purpose: it is compared with frame sums).
  float minActiveFramesCount = 10.0f;
  // When true the result also carries the speaker database and the stage timings.
  bool debugMode = false;
  // Chunk length and overlap in seconds, each rounded to whole seconds (halves away from
  // zero) before becoming a sample count.
  float chunkDuration = 10.0f;
  float chunkOverlap = 0.0f;

  static DiarizerConfig defaults() { return {}; }
};

}  // namespace rivulet
