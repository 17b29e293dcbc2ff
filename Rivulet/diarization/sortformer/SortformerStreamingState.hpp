// The streaming Sortformer model's memory of earlier audio: a FIFO of the latest pre-encoder
// embedding frames and a speaker cache of older frames chosen to represent every speaker,
// each with the speaker probabilities of its frames, and the running mean embedding of
// silence. Embeddings are frame-major with preEncoderDims values per frame, probabilities
// with numSpeakers. A plain value; the state updater is what changes it while streaming.
#pragma once

#include <optional>
#include <vector>

#include "Rivulet/models/SortformerConfig.hpp"

namespace rivulet {

struct SortformerStreamingState {
  std::vector<float> spkcache;
  int spkcacheLength = 0;
  std::optional<std::vector<float>> spkcachePreds;  // absent until the cache first overflows
  std::vector<float> fifo;                          // oldest frame first
  int fifoLength = 0;
  std::optional<std::vector<float>> fifoPreds;  // absent until a chunk entered the FIFO
  std::vector<float> meanSilenceEmbedding;
  int silenceFrameCount = 0;

  // The empty state a session starts from, with room for one more update of each memory.
  explicit SortformerStreamingState(const SortformerConfig& config);
  // Releases everything; the state is unusable until replaced by a fresh one.
  void cleanup();
};

// One state update's split of the model's predictions: the chunk core's (final) and the
// right context's (to be replaced by a later chunk), frame-major.
struct StreamingUpdateResult {
  std::vector<float> confirmed;
  std::vector<float> tentative;
  int numSpeakers = SortformerConfig::numSpeakers;

  int confirmedFrameCount() const { return static_cast<int>(confirmed.size()) / numSpeakers; }
  int tentativeFrameCount() const { return static_cast<int>(tentative.size()) / numSpeakers; }
};

}  // namespace rivulet
