/*
 * Stamps decoded tokens with stream times and hands them over when an utterance ends.
 */
#include "Rivulet/asr/streaming/NemotronTokenSession.hpp"

#include <utility>

namespace rivulet {

void NemotronTokenSession::addTiming(std::int64_t tokenId, std::string piece, std::int64_t frameInChunk) {
  // With `frameBase` 100 and `frameInChunk` 5 the token starts at 105 * 0.08 = 8.4 s.
  const double start = static_cast<double>(frameBase + frameInChunk) * kFrameDurationSeconds;
  timings.push_back({.token = std::move(piece),
                     .tokenId = tokenId,
                     .startTime = start,
                     .endTime = start + kFrameDurationSeconds,
                     .confidence = 1.0f});
}

void NemotronTokenSession::finishUtterance() {
  lastFinishTimings = std::move(timings);
  // A moved-from vector is valid but not guaranteed empty.
  timings.clear();
  tokenIds.clear();
}

void NemotronTokenSession::clear() {
  tokenIds.clear();
  timings.clear();
  lastFinishTimings.clear();
  frameBase = 0;
  processedChunks = 0;
}

}  // namespace rivulet
