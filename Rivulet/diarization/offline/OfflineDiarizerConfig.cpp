/*
 * Derives sample counts from the configured durations, builds adjusted copies of a configuration,
 * and checks one for values out of range. The builders do not validate, so a bad value passes
 * through them and surfaces only when validate() runs. Since validate() stops at the first
 * failure, a configuration with several bad fields reports them one at a time.
 */
#include "Rivulet/diarization/offline/OfflineDiarizerConfig.hpp"

#include <algorithm>

#include "Rivulet/diarization/detail/ShortestText.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"

namespace rivulet {

using detail::shortestText;

// The defaults give 10.0 × 16000 = 160000 samples. The product must fit in 64 bits for the cast to
// be defined, so the fields should be validated first.
std::int64_t OfflineDiarizerConfig::samplesPerWindow() const {
  return static_cast<std::int64_t>(segmentation.windowDurationSeconds *
                                   static_cast<double>(segmentation.sampleRate));
}

std::int64_t OfflineDiarizerConfig::samplesPerStep() const {
  const auto step =
      static_cast<std::int64_t>(segmentation.stepRatio * static_cast<double>(samplesPerWindow()));
  // A small ratio of a short window can truncate to 0, and a hop of 0 would never move the window
  // forward: 0.2 × 4 samples is 0.8, which becomes 0 and then 1. The defaults give 0.2 × 160000 =
  // 32000.
  return std::max<std::int64_t>(1, step);
}

// Starts from the defaults and writes through the reference-returning accessors, so each value
// lands in its nested field. A field added to Flat needs its own line here, or its value is
// silently dropped.
OfflineDiarizerConfig OfflineDiarizerConfig::fromFlat(const Flat& flat) {
  OfflineDiarizerConfig config;
  config.clusteringThreshold() = flat.clusteringThreshold;
  config.fa() = flat.fa;
  config.fb() = flat.fb;
  config.windowDuration() = flat.windowDuration;
  config.sampleRate() = flat.sampleRate;
  config.segmentationStepRatio() = flat.segmentationStepRatio;
  config.embeddingBatchSize() = flat.embeddingBatchSize;
  config.embeddingExcludeOverlap() = flat.embeddingExcludeOverlap;
  config.embeddingSkipStrategy() = flat.embeddingSkipStrategy;
  config.minSegmentDuration() = flat.minSegmentDuration;
  config.minGapDuration() = flat.minGapDuration;
  config.exclusiveSegments() = flat.exclusiveSegments;
  config.speechOnsetThreshold() = flat.speechOnsetThreshold;
  config.speechOffsetThreshold() = flat.speechOffsetThreshold;
  config.segmentationMinDurationOn() = flat.segmentationMinDurationOn;
  config.segmentationMinDurationOff() = flat.segmentationMinDurationOff;
  config.maxVBxIterations() = flat.maxVBxIterations;
  config.convergenceTolerance() = flat.convergenceTolerance;
  config.embeddingExportPath() = flat.embeddingExportPath;
  return config;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(std::optional<std::int64_t> minSpeakers,
                                                          std::optional<std::int64_t> maxSpeakers) const {
  OfflineDiarizerConfig copy = *this;
  // An absent argument clears the bound that was set before; it does not keep it.
  copy.clustering.minSpeakers = minSpeakers;
  copy.clustering.maxSpeakers = maxSpeakers;
  // An exact count takes precedence over the bounds, so a leftover one would make the new bounds
  // useless.
  copy.clustering.numSpeakers.reset();
  return copy;
}

// The bounds are cleared so that a later reader of the copy finds only one kind of speaker
// constraint.
OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(std::int64_t exactly) const {
  OfflineDiarizerConfig copy = *this;
  copy.clustering.numSpeakers = exactly;
  copy.clustering.minSpeakers.reset();
  copy.clustering.maxSpeakers.reset();
  return copy;
}

// Conditions are written as the negation of the accepted range on purpose: a comparison with NaN
// is false, so its negation is true and throws. Rewriting !(x > 0) as x <= 0 would let NaN
// through.
void OfflineDiarizerConfig::validate() const {
  using Error = OfflineDiarizationError;
  const auto& c = clustering;
  // Zero is refused and 2 is accepted; 2 is the largest distance two unit vectors can have.
  if (!(c.threshold > 0 && c.threshold <= 2))
    throw Error::invalidConfiguration("clustering.threshold must be within (0, 2], got " +
                                      shortestText(c.threshold));
  if (!(c.warmStartFa > 0 && c.warmStartFb > 0))
    throw Error::invalidConfiguration(
        "clustering warm-start Fa/Fb must be positive (Fa=" + shortestText(c.warmStartFa) +
        ", Fb=" + shortestText(c.warmStartFb) + ")");
  const auto& s = segmentation;
  if (!(s.windowDurationSeconds > 0))
    throw Error::invalidConfiguration("segmentation.windowDurationSeconds must be positive, got " +
                                      shortestText(s.windowDurationSeconds));
  if (!(s.sampleRate >= 1)) throw Error::invalidConfiguration("sampleRate must be positive");
  if (!(s.stepRatio > 0 && s.stepRatio <= 1))
    throw Error::invalidConfiguration("segmentation.stepRatio must be within (0, 1], got " +
                                      shortestText(s.stepRatio));
  // Both batch size checks throw the invalidBatchSize kind, unlike the other checks here, so
  // callers can tell them apart by kind().
  if (!(embedding.batchSize >= 1)) throw Error::invalidBatchSize("embeddingBatchSize must be > 0");
  if (!(embedding.batchSize <= 32))
    throw Error::invalidBatchSize("embeddingBatchSize must be <= 32 to fit PLDA batch limits");
  if (!(vbx.maxIterations >= 1))
    throw Error::invalidConfiguration("maxVBxIterations must be > 0, got " +
                                      std::to_string(vbx.maxIterations));
  if (!(vbx.convergenceTolerance > 0))
    throw Error::invalidConfiguration("convergenceTolerance must be positive");
  // The duration checks from here on accept zero, which the defaults use for minDurationOn and
  // minDurationOff.
  if (!(embedding.minSegmentDurationSeconds >= 0))
    throw Error::invalidConfiguration("embedding.minSegmentDuration must be >= 0");
  if (!(postProcessing.minGapDurationSeconds >= 0))
    throw Error::invalidConfiguration("minGapDuration must be >= 0");
  if (!(zeroVoteReembed.minDurationSeconds >= 0))
    throw Error::invalidConfiguration("zeroVoteReembed.minDurationSeconds must be >= 0, got " +
                                      shortestText(zeroVoteReembed.minDurationSeconds));
  if (!(s.minDurationOn >= 0)) throw Error::invalidConfiguration("segmentation.minDurationOn must be >= 0");
  if (!(s.minDurationOff >= 0)) throw Error::invalidConfiguration("segmentation.minDurationOff must be >= 0");
  // Must come before the offset check, which takes the onset threshold as its upper limit and so
  // inherits the limit of 1.
  if (!(s.speechOnsetThreshold >= 0 && s.speechOnsetThreshold <= 1))
    throw Error::invalidConfiguration("speechOnsetThreshold must be within [0, 1], got " +
                                      shortestText(s.speechOnsetThreshold));
  // Equal thresholds pass, as in the defaults of 0.5 and 0.5; an onset of 0.5 with an offset of
  // 0.6 throws.
  if (!(s.speechOffsetThreshold >= 0 && s.speechOffsetThreshold <= s.speechOnsetThreshold))
    throw Error::invalidConfiguration("speechOffsetThreshold must be within [0, speechOnsetThreshold], got " +
                                      shortestText(s.speechOffsetThreshold));
}

}  // namespace rivulet
