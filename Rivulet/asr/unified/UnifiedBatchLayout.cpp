/*
 * Window, overlap and stride are rounded down to whole encoder frames, so every window start
 * converts to a frame index without remainder.
 */
#include "Rivulet/asr/unified/UnifiedBatchLayout.hpp"

#include <algorithm>

namespace rivulet {

std::int64_t UnifiedBatchLayout::windowSamples() const {
  const std::int64_t frame = config.frameSamples;
  // 240000 / 1280 gives 187 whole frames.
  return frame * (15 * config.sampleRate / frame);
}

std::int64_t UnifiedBatchLayout::overlapSamples() const {
  const std::int64_t frame = config.frameSamples;
  return frame * (std::min(windowSamples() / 2, 2 * config.sampleRate) / frame);
}

std::vector<std::int64_t> UnifiedBatchLayout::chunkStarts(std::int64_t totalSamples) const {
  std::vector<std::int64_t> starts;
  if (totalSamples < 1) return starts;
  starts.push_back(0);
  const std::int64_t stride = strideSamples();
  const std::int64_t overlap = overlapSamples();
  // A clip of 239360 samples gets one window, as 207360 + 32000 is not below it; one sample more
  // adds a second.
  for (std::int64_t start = stride; stride > 0 && start < totalSamples; start += stride)
    if (start + overlap < totalSamples) starts.push_back(start);
  return starts;
}

}  // namespace rivulet
