/*
 * Keeps successive token timings from overlapping: after a 1.0 to 1.5 span, a start at 1.2
 * shortens it to 1.0 to 1.2.
 */
#include "Rivulet/asr/unified/detail/UnifiedTimings.hpp"

#include <algorithm>

namespace rivulet::detail {

void appendTiming(std::vector<TokenTiming>& timings, TokenTiming timing) {
  if (!timings.empty() && timing.startTime < timings.back().endTime)
    timings.back().endTime = std::max(timings.back().startTime, timing.startTime);
  timings.push_back(std::move(timing));
}

}  // namespace rivulet::detail
