// The segment builder's state for one speaker slot between finalized passes: whether the
// slot is inside a speech run, the pending segment that a later run may still merge into,
// and the current run's own start and activity. Timeline snapshots carry it. A value.
#pragma once

#include <cstdint>
#include <limits>

namespace rivulet {

struct SegmentScratch {
  static constexpr std::int64_t kNoFrame = std::numeric_limits<std::int64_t>::min();

  bool speaking = false;
  bool hasSegment = false;             // a pending segment: accepted, not emitted, may still grow
  std::int64_t startFrame = kNoFrame;  // of the pending segment, or of the open one while speaking
  std::int64_t endFrame = kNoFrame;    // exclusive, padded end of the pending segment
  float activitySum = 0;
  std::int64_t activeFrameCount = 0;
  std::int64_t unmergedStartFrame = kNoFrame;  // padded start of the current run
  float unmergedActivitySum = 0;
  std::int64_t unmergedActiveFrameCount = 0;

  friend bool operator==(const SegmentScratch&, const SegmentScratch&) = default;
};

}  // namespace rivulet
