/*
 * Prepares and empties the streaming memories: the silence mean gets its full size at once because
 * the state updater writes it by index, while cache and FIFO only reserve room and grow by
 * insertion.
 */
#include "Rivulet/diarization/sortformer/SortformerStreamingState.hpp"

namespace rivulet {

SortformerStreamingState::SortformerStreamingState(const SortformerConfig& config)
    : meanSilenceEmbedding(SortformerConfig::preEncoderDims, 0.0f) {
  const auto dims = static_cast<std::size_t>(SortformerConfig::preEncoderDims);
  spkcache.reserve(static_cast<std::size_t>(config.spkcacheLen + config.spkcacheUpdatePeriod) * dims);
  fifo.reserve(static_cast<std::size_t>(config.fifoLen + config.chunkLen) * dims);
}

void SortformerStreamingState::cleanup() {
  spkcache = {};
  fifo = {};
  // Leaves no elements to index, so a silent frame could no longer be averaged in.
  meanSilenceEmbedding = {};
  spkcacheLength = 0;
  fifoLength = 0;
  silenceFrameCount = 0;
  spkcachePreds.reset();
  fifoPreds.reset();
}

}  // namespace rivulet
