// Every token a sliding-window stream has produced with its global encoder frame, and the
// removal from a new window's tokens of those the previous windows already produced
// (consecutive windows overlap by their context).
//
// Thread-compatible: the recognizer keeps it under its own mutex.
#pragma once

#include <cstdint>
#include <vector>

#include "Rivulet/asr/parakeet/AsrManager.hpp"

namespace rivulet {

class SlidingWindowTokenHistory {
 public:
  bool empty() const { return tokens_.empty(); }
  const std::vector<std::int64_t>& tokens() const { return tokens_; }
  void clear();

  // The window-relative frame after which the last window of a stream starting at
  // `windowStartSample` emits tokens: a few frames before the latest token seen, so that
  // the tail adds only what follows. Requires a non-empty history.
  std::int64_t emissionFloor(std::int64_t windowStartSample) const;
  // Drops from the front of a new window's tokens (with their window-relative frames and
  // confidences) those the history already holds, as `inner` matches them.
  void removeSeen(std::vector<std::int64_t>& tokens, std::vector<std::int64_t>& frames,
                  std::vector<float>& confidences, std::int64_t windowStartSample,
                  const AsrManager& inner) const;
  // Appends tokens with their global frames (-1 where a frame is missing).
  void append(const std::vector<std::int64_t>& tokens, const std::vector<std::int64_t>& globalFrames);

 private:
  std::vector<std::int64_t> tokens_;
  std::vector<std::int64_t> timestamps_;
};

}  // namespace rivulet
