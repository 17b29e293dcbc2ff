// A timeline's answer to a change: the segments this call finalized, every tentative segment
// as it now stands (replacing any earlier tentative set) and the chunk applied. Each list is
// grouped by slot in ascending order and in time order within a slot. A value.
#pragma once

#include <vector>

#include "Rivulet/diarization/timeline/DiarizerChunkResult.hpp"
#include "Rivulet/diarization/timeline/DiarizerSegment.hpp"

namespace rivulet {

struct DiarizerTimelineUpdate {
  std::vector<DiarizerSegment> finalizedSegments;
  std::vector<DiarizerSegment> tentativeSegments;
  DiarizerChunkResult chunkResult;
};

}  // namespace rivulet
