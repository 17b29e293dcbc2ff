// Duration class of the joint model to frame count. Stateless.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet::TdtDurationMapping {

// durationBins[index]. Throws ASRError::processingFailed("Duration bin index out of range:
// <index>") for a negative index or one past the list.
std::int64_t mapDurationBin(std::int64_t index, const std::vector<std::int64_t>& durationBins);

}  // namespace rivulet::TdtDurationMapping
