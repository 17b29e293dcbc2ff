// What folding one segment into a speaker's history gives. A plain value.
#pragma once

#include <optional>
#include <vector>

#include "Rivulet/diarization/speakers/RawEmbedding.hpp"

namespace rivulet {

struct SpeakerUpdateResult {
  std::optional<std::vector<float>> updatedMainEmbedding;  // absent when the blend failed
  std::vector<RawEmbedding> updatedRawEmbeddings;
  float updatedDuration = 0;
  bool shouldRecalculate = false;  // three or more raw embeddings
};

}  // namespace rivulet
