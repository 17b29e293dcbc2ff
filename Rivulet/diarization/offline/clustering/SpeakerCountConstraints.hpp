// Consistent bounds on the number of speakers for the embeddings at hand, from the caller's
// optional exact count, minimum and maximum. A plain value.
#pragma once

#include <cstdint>
#include <optional>

namespace rivulet {

struct SpeakerCountConstraints {
  std::optional<std::int64_t> numSpeakers;  // the bound when min = max, else the caller's count
  std::int64_t minSpeakers = 1;             // 1 .. numEmbeddings
  std::int64_t maxSpeakers = 1;             // minSpeakers .. numEmbeddings

  // The exact count wins over the bounds; everything is clamped to 1 .. numEmbeddings (at
  // least 1), and a minimum above the maximum is lowered to it with a warning.
  static SpeakerCountConstraints resolve(std::int64_t numEmbeddings, std::optional<std::int64_t> numSpeakers,
                                         std::optional<std::int64_t> minSpeakers,
                                         std::optional<std::int64_t> maxSpeakers);
};

}  // namespace rivulet
