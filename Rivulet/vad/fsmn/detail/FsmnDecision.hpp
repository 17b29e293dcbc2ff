// The FSMN detector's fixed decision rule over per-frame (10 ms) silence probabilities: a
// 20-frame window of speech flags switches between silence and speech, a segment opens 35
// frames before the frame that switched it on, ends 70 frames before the 80th non-speech
// window decision, and is cut at 60 s. Pure function.
#pragma once

#include <span>
#include <vector>

#include "Rivulet/vad/fsmn/FsmnVadSegment.hpp"

namespace rivulet::detail {

std::vector<FsmnVadSegment> decideFsmnSegments(std::span<const float> silence);

}  // namespace rivulet::detail
