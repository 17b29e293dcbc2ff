// Removes from a window's tokens the run that repeats the end of the tokens before it, as
// overlapping windows decode the same speech twice.
//
// Thread-safe: its only state is fixed at construction.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

class DuplicateTokenRemover {
 public:
  // A repeated run not found at the boundary is looked for within the first
  // `boundarySearchFrames` positions of the later tokens.
  explicit DuplicateTokenRemover(std::int64_t boundarySearchFrames);

  // Removes from `current` a run that repeats the end of `previous` (and a punctuation
  // token repeated across the boundary); returns the rest and how many were removed.
  std::pair<std::vector<std::int64_t>, std::int64_t> removeDuplicateTokenSequence(
      const std::vector<std::int64_t>& previous, const std::vector<std::int64_t>& current,
      std::int64_t maxOverlap,
      const std::optional<std::vector<std::int64_t>>& previousTimestamps = std::nullopt,
      const std::optional<std::vector<std::int64_t>>& currentTimestamps = std::nullopt,
      std::int64_t frameTolerance = 0) const;

 private:
  AppLogger logger_;
  std::int64_t boundarySearchFrames_;
};

}  // namespace rivulet
