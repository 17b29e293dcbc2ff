// What a diarizer returns: its timed segments and, when the producer reports them, its
// speakers' main embeddings, per-chunk embeddings and stage timings. A plain value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/diarization/ChunkEmbedding.hpp"
#include "Rivulet/diarization/PipelineTimings.hpp"
#include "Rivulet/diarization/TimedSpeakerSegment.hpp"

namespace rivulet {

struct DiarizationResult {
  std::vector<TimedSpeakerSegment> segments;  // in the producer's order
  std::optional<std::map<std::string, std::vector<float>>> speakerDatabase;
  std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings;
  std::optional<PipelineTimings> timings;
};

}  // namespace rivulet
