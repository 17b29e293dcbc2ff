// Advances the streaming Sortformer state after every model call: the chunk core's
// embeddings join the FIFO, the FIFO's probabilities are refreshed from the latest call, an
// overflowing FIFO moves its oldest frames into the speaker cache (updating the silence
// profile), and an overflowing cache is compressed back to its capacity, keeping for every
// speaker the frames that speak most clearly for it plus a reserve of mean-silence frames.
//
// The model's predictions cover the cache frames, the FIFO frames and the chunk's frames
// (left context, core, right context), in that order, as the state stood at the call; the
// caller must not change the state in between. Holds only its configuration and logger:
// thread-safe.
#pragma once

#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/sortformer/SortformerStreamingState.hpp"
#include "Rivulet/models/SortformerConfig.hpp"

namespace rivulet {

class SortformerStateUpdater {
 public:
  explicit SortformerStateUpdater(const SortformerConfig& config) : config_(config) {}

  // Splits `preds` into the chunk core's confirmed and the right context's tentative
  // probabilities and advances `state`. Throws SortformerError (insufficientPredsLength,
  // insufficientChunkLength) when the arrays are too short; the state is then unchanged but
  // for the FIFO's refreshed probabilities.
  StreamingUpdateResult streamingUpdate(SortformerStreamingState& state, const std::vector<float>& chunk,
                                        const std::vector<float>& preds, int leftContext,
                                        int rightContext) const;

  // 1 / (1 + e^−x) of every value.
  static std::vector<float> applySigmoid(const std::vector<float>& logits);

 private:
  void updateSilenceProfile(SortformerStreamingState& state, const std::vector<float>& embeddings,
                            const std::vector<float>& preds, int frameCount) const;
  void compressSpkcache(SortformerStreamingState& state) const;

  SortformerConfig config_;
  // Its own log category, like every component of the package; the update writes no lines.
  AppLogger logger_{"SortformerStateUpdater"};
};

}  // namespace rivulet
