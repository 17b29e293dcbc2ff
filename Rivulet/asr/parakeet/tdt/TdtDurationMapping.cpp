/*
 * Turns a duration class into frames by a bounds-checked lookup in the caller's list.
 */
#include "Rivulet/asr/parakeet/tdt/TdtDurationMapping.hpp"

#include <string>

#include "Rivulet/asr/ASRError.hpp"

namespace rivulet::TdtDurationMapping {

std::int64_t mapDurationBin(std::int64_t index, const std::vector<std::int64_t>& durationBins) {
  // With bins {0, 1, 2}, index 2 is accepted and index 3 throws.
  if (index < 0 || index >= static_cast<std::int64_t>(durationBins.size())) {
    throw ASRError::processingFailed("Duration bin index out of range: " + std::to_string(index));
  }
  return durationBins[static_cast<std::size_t>(index)];
}

}  // namespace rivulet::TdtDurationMapping
