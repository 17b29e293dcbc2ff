/*
 * Reduces three optional wishes and the number of embeddings to one ordered pair of bounds. Both
 * bounds are clamped first and compared afterwards, so the warning shows clamped values rather
 * than the caller's.
 */
#include "Rivulet/diarization/offline/clustering/SpeakerCountConstraints.hpp"

#include <algorithm>
#include <string>

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

SpeakerCountConstraints SpeakerCountConstraints::resolve(std::int64_t numEmbeddings,
                                                         std::optional<std::int64_t> numSpeakers,
                                                         std::optional<std::int64_t> minSpeakers,
                                                         std::optional<std::int64_t> maxSpeakers) {
  const AppLogger logger("SpeakerCountConstraints");
  const std::int64_t rawMin = numSpeakers ? *numSpeakers : minSpeakers.value_or(1);
  const std::int64_t rawMax = numSpeakers ? *numSpeakers : maxSpeakers.value_or(numEmbeddings);
  // The outer maximum is applied last, so zero embeddings still give a bound of 1.
  std::int64_t minimum = std::max<std::int64_t>(1, std::min(rawMin, numEmbeddings));
  const std::int64_t maximum = std::max<std::int64_t>(1, std::min(rawMax, numEmbeddings));
  if (minimum > maximum) {
    logger.warning("minSpeakers (" + std::to_string(minimum) + ") > maxSpeakers (" + std::to_string(maximum) +
                   "); clamping minSpeakers to " + std::to_string(maximum));
    minimum = maximum;
  }
  SpeakerCountConstraints result;
  result.minSpeakers = minimum;
  result.maxSpeakers = maximum;
  // An exact count makes both bounds equal, so its clamped value is stored: 10 speakers for 4
  // embeddings become 4. Bounds that meet also fix the count: with 5 embeddings, minimum 8 and
  // maximum 3 become 5 and 3, then 3 and 3, so numSpeakers is 3.
  result.numSpeakers = minimum == maximum ? std::optional<std::int64_t>(minimum) : numSpeakers;
  logger.debug("Resolved constraints: numSpeakers=" +
               (result.numSpeakers ? std::to_string(*result.numSpeakers) : std::string("nil")) +
               ", min=" + std::to_string(minimum) + ", max=" + std::to_string(maximum));
  return result;
}

}  // namespace rivulet
