#include "Rivulet/asr/unified/UnifiedStreamingWindower.hpp"

#include <algorithm>

namespace rivulet {

std::optional<UnifiedStreamingWindower::WindowPlan> UnifiedStreamingWindower::nextWindow(
    std::int64_t totalSamples, bool isFinal) {
  if (finalFlushEmitted) return std::nullopt;
  const std::int64_t needed = config.chunkSamples() + (consumedSamples == 0 ? config.rightSamples() : 0);
  std::int64_t end = consumedSamples + needed;
  if (totalSamples < end) {
    // A final call flushes what is left, and once more when nothing new arrived, so that
    // the look-ahead held back last time gets decoded.
    const bool flush = isFinal && (totalSamples > consumedSamples ||
                                   (totalSamples == consumedSamples && consumedSamples > 0));
    if (!flush) return std::nullopt;
    end = totalSamples;
  }
  const bool final = isFinal && end >= totalSamples;
  if (final) finalFlushEmitted = true;
  const std::int64_t frame = config.frameSamples;
  const std::int64_t earliest = std::max<std::int64_t>(0, end - config.windowSamples());
  const std::int64_t start = (earliest + frame - 1) / frame * frame;
  consumedSamples = end;
  return WindowPlan{start, end, start / frame, final ? 0 : config.rightFrames};
}

}  // namespace rivulet
