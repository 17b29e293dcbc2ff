// Reads of a long recording's samples that the chunk layout, the seam-gap repair and the
// driver share. Pure functions over the source; they throw the source's errors.
#pragma once

#include <cstdint>
#include <vector>

#include "Rivulet/audio/AudioSampleSource.hpp"

namespace rivulet::detail {

// [from, from + count) of the source in a zero-filled buffer of `count` samples.
std::vector<float> readSamples(const AudioSampleSource& source, std::int64_t from, std::int64_t count);

// Mean-square energy of [from, to) clipped to [0, totalSamples), read in one piece; 0 when
// nothing is left.
float meanSquareEnergy(const AudioSampleSource& source, std::int64_t totalSamples, std::int64_t from,
                       std::int64_t to);

}  // namespace rivulet::detail
