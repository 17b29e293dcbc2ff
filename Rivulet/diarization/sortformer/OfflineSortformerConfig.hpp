// The geometry of the offline Sortformer model: windows of 3072 mel frames (30.72 s) that
// each give 384 output frames of 80 ms for four speakers, the front end's fixed constants,
// and the two settings a caller chooses: the weight precision to load and how many output
// frames consecutive windows share. A plain copyable value.
#pragma once

#include "Rivulet/models/SortformerVariant.hpp"

namespace rivulet {

struct OfflineSortformerConfig {
  using ModelPrecision = ModelNames::Sortformer::ModelPrecision;

  static constexpr int windowOutputFrames = 384;
  static constexpr int subsamplingFactor = 8;
  static constexpr int numSpeakers = 4;
  static constexpr int melFeatures = 128;
  static constexpr int sampleRate = 16000;
  static constexpr int melWindow = 400;
  static constexpr int melStride = 160;
  static constexpr int windowMelFrames = windowOutputFrames * subsamplingFactor;

  ModelPrecision precision = ModelPrecision::fp16;
  // Output frames two consecutive windows share; the hop is what is left of a window.
  int overlapOutputFrames = 100;

  // subsamplingFactor × melStride ÷ sampleRate in single precision (0.08 s).
  static float frameDurationSeconds();

  // fp16 weights, 100 frames (8 s) of overlap.
  static OfflineSortformerConfig offlineV2_1() { return {}; }
};

}  // namespace rivulet
