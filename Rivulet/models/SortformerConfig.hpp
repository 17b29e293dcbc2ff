// The geometry and tuning of the streaming Sortformer diarizer: model variant and precision,
// chunk geometry, FIFO and speaker-cache sizes, front-end constants and the cache
// compression's thresholds. A plain copyable value; the presets are built once and are
// safe to read from any thread.
#pragma once

#include <optional>

#include "Rivulet/models/SortformerVariant.hpp"

namespace rivulet {

class SortformerConfig {
 public:
  using Variant = ModelNames::Sortformer::Variant;
  using ModelPrecision = ModelNames::Sortformer::ModelPrecision;

  // Constants of every configuration.
  static constexpr int numSpeakers = 4;
  static constexpr int preEncoderDims = 512;
  static constexpr int subsamplingFactor = 8;
  static constexpr int sampleRate = 16000;
  static constexpr int melWindow = 400;
  static constexpr int melStride = 160;
  static constexpr int melFeatures = 128;
  static constexpr int maxIndex = 99999;

  // Stores the arguments with three adjustments: chunkLen at least 1; spkcacheLen at least
  // numSpeakers × (spkcacheSilFramesPerSpk + 1); spkcacheUpdatePeriod between chunkLen and
  // fifoLen + chunkLen.
  explicit SortformerConfig(std::optional<Variant> modelVariant = Variant::fastV2_1,
                            ModelPrecision precision = ModelPrecision::fp16, int chunkLen = 6,
                            int chunkLeftContext = 1, int chunkRightContext = 7, int fifoLen = 40,
                            int spkcacheLen = 188, int spkcacheUpdatePeriod = 31,
                            float silenceThreshold = 0.2f, int spkcacheSilFramesPerSpk = 3,
                            float predScoreThreshold = 0.25f, float scoresBoostLatest = 0.05f,
                            float strongBoostRate = 0.75f, float weakBoostRate = 1.5f,
                            float minPosScoresRate = 0.5f, bool debugMode = false);

  // The variant this configuration is made for; absent for a hand-made one.
  const std::optional<Variant>& modelVariant() const { return modelVariant_; }

  ModelPrecision precision;
  int chunkLen;
  int chunkLeftContext;
  int chunkRightContext;
  int fifoLen;
  int spkcacheLen;
  int spkcacheUpdatePeriod;
  int spkcacheSilFramesPerSpk;
  bool debugMode;
  float silenceThreshold;
  float predScoreThreshold;
  float scoresBoostLatest;
  float strongBoostRate;
  float weakBoostRate;
  float minPosScoresRate;

  // subsamplingFactor × melStride ÷ sampleRate, in single precision (0.08 s).
  float frameDurationSeconds() const;
  // (chunkLen + chunkLeftContext + chunkRightContext) × subsamplingFactor.
  int chunkMelFrames() const;
  // chunkLen × subsamplingFactor.
  int coreFrames() const;
  // Equal chunkMelFrames, fifoLen and spkcacheLen; nothing else is compared.
  bool isCompatible(const SortformerConfig& other) const;

  // The presets; `defaultPreset` equals `fastV2_1`.
  static const SortformerConfig& defaultPreset();
  static const SortformerConfig& fastV2();
  static const SortformerConfig& fastV2_1();
  static const SortformerConfig& balancedV2();
  static const SortformerConfig& balancedV2_1();
  static const SortformerConfig& highContextV2();
  static const SortformerConfig& highContextV2_1();
  static const SortformerConfig& efficientV2_1();

 private:
  std::optional<Variant> modelVariant_;
};

}  // namespace rivulet
