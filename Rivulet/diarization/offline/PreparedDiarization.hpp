// What preparing one recording produced: its segmentation and embeddings, with the source
// kept for re-embedding spans and the stage times. A plain value; the source is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/diarization/offline/SegmentationOutput.hpp"
#include "Rivulet/diarization/offline/TimedEmbedding.hpp"

namespace rivulet {

struct PreparedDiarization {
  std::shared_ptr<const AudioSampleSource> audioSource;
  SegmentationOutput segmentation;
  std::vector<TimedEmbedding> timedEmbeddings;  // in extraction order
  double audioLoadingSeconds = 0;
  double segmentationSeconds = 0;
  double embeddingExtractionSeconds = 0;
  double prepareWallSeconds = 0;

  std::int64_t embeddingCount() const { return static_cast<std::int64_t>(timedEmbeddings.size()); }
  std::int64_t segmentationChunkCount() const { return segmentation.numChunks; }
};

}  // namespace rivulet
