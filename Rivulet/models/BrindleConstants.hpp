// Constants of the Brindle synthesis engine that its model files are named after.
#pragma once

#include <array>

namespace rivulet::BrindleConstants {

// Synthesizer frame buckets; one synthesizer model per bucket.
inline constexpr std::array<int, 8> frameBuckets = {256, 384, 512, 640, 768, 896, 1024, 2048};

}  // namespace rivulet::BrindleConstants
