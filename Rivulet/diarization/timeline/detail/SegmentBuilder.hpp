// Turns frame-major probabilities into segments, slot by slot, with a hysteresis: a slot
// turns on strictly above the onset threshold and stays on at or above the offset threshold;
// runs are widened by the pads, runs shorter than the minimum are dropped and runs whose
// padded gap is at most minFramesOff are merged. The finalized pass keeps its state in the
// scratches and holds back a segment a later run could still merge into; the tentative pass
// works on copies and reports what the segments look like now.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Rivulet/diarization/timeline/DiarizerSegment.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineConfig.hpp"
#include "Rivulet/diarization/timeline/SegmentScratch.hpp"

namespace rivulet::detail {

struct SegmentPass {
  std::int64_t baseFrame = 0;  // absolute frame of the first prediction
  bool finalized = false;
  bool trailing = false;  // also report the run still open at the end (tentative pass)
};

// Calls emit for each segment, grouped by slot in ascending order, in time order within a
// slot. scratches holds config.numSpeakers entries; only a finalized pass changes them.
void buildSegments(const DiarizerTimelineConfig& config, std::span<const float> predictions,
                   const SegmentPass& pass, std::vector<SegmentScratch>& scratches,
                   const std::function<void(DiarizerSegment)>& emit);

}  // namespace rivulet::detail
