/*
 * Computes one output frame's length: 8 × 160 / 16000 = 0.08 s.
 */
#include "Rivulet/diarization/sortformer/OfflineSortformerConfig.hpp"

namespace rivulet {

float OfflineSortformerConfig::frameDurationSeconds() {
  return static_cast<float>(subsamplingFactor) * static_cast<float>(melStride) /
         static_cast<float>(sampleRate);
}

}  // namespace rivulet
