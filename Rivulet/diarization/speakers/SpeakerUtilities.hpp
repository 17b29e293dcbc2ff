// Stateless operations on speaker embeddings: the cosine distance, embedding validation, the
// assignment decision, the closest speaker of a list, validated speaker creation, blending,
// the bounded raw-embedding list, merging two histories and averaging. Lists are values:
// every operation returns new ones and changes nothing it was given. None throws; bad input
// is logged (category "SpeakerUtilities") and gives a neutral result. Thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/diarization/speakers/AssignmentConfig.hpp"
#include "Rivulet/diarization/speakers/AssignmentDecision.hpp"
#include "Rivulet/diarization/speakers/RawEmbedding.hpp"
#include "Rivulet/diarization/speakers/Speaker.hpp"
#include "Rivulet/diarization/speakers/SpeakerCreationResult.hpp"
#include "Rivulet/diarization/speakers/SpeakerUpdateResult.hpp"

namespace rivulet::SpeakerUtilities {

// 1 - cosine similarity, in [0, 2]; +infinity (never within a threshold) for empty or
// unequal lengths or a zero vector.
float cosineDistance(std::span<const float> a, std::span<const float> b);

// False for an empty embedding, a norm not above `minMagnitude` (NaN included) or an
// infinite value, tested in that order.
bool validateEmbedding(std::span<const float> embedding, float minMagnitude = 0.1f);

// Below 0.2 always assigns; otherwise assigns below maxDistanceForAssignment with at least
// minSegmentDuration seconds. Updates need minSpeakerDuration seconds and, outside the very
// close band, a distance at most maxDistanceForUpdate.
AssignmentDecision shouldAssignSpeaker(float distance, float duration,
                                       const AssignmentConfig& config = AssignmentConfig::current());

struct ClosestSpeaker {
  std::optional<Speaker> speaker;  // none for an empty list or no usable distance
  float distance;
};
// The candidate whose main embedding is nearest; ties keep the earlier one.
ClosestSpeaker findClosestSpeaker(std::span<const float> embedding, const std::vector<Speaker>& candidates);

// Fails for less than minSpeakerDuration seconds or an embedding that does not validate;
// otherwise gives the fields with the embedding made unit length and both dates now.
SpeakerCreationResult validateSpeakerCreation(const std::string& id, const std::optional<std::string>& name,
                                              float duration, std::span<const float> embedding,
                                              const AssignmentConfig& config = AssignmentConfig::current());
// A speaker from a passing check (logged and absent when it fails).
std::optional<Speaker> createSpeaker(const std::string& id, const std::optional<std::string>& name,
                                     float duration, std::span<const float> embedding,
                                     const AssignmentConfig& config = AssignmentConfig::current());

// alpha * unit(current) + (1 - alpha) * unit(new), made unit length; absent for an empty
// `current`, unequal lengths or a `new` that does not validate.
std::optional<std::vector<float>> updateEmbedding(std::span<const float> current, std::span<const float> next,
                                                  float alpha);

struct RawEmbeddingUpdate {
  std::vector<RawEmbedding> updated;
  bool shouldRecalculate = false;  // three or more entries
};
// Appends the unit embedding, first dropping one entry when `maxCapacity` or more are held;
// absent for an embedding that does not validate. `maxCapacity` must be at least 1.
std::optional<RawEmbeddingUpdate> addRawEmbedding(const std::vector<RawEmbedding>& to,
                                                  const platform::Uuid& segmentId,
                                                  std::span<const float> embedding, platform::Date timestamp,
                                                  std::size_t maxCapacity);

struct RawEmbeddingRemoval {
  std::vector<RawEmbedding> updated;
  std::optional<RawEmbedding> removed;
  bool shouldRecalculate = false;  // an entry was removed and some remain
};
RawEmbeddingRemoval removeRawEmbedding(const std::vector<RawEmbedding>& from,
                                       const platform::Uuid& segmentId);

// A segment of at least `minSegmentDuration` seconds with a valid embedding joins the raw
// list (capacity 50) and is blended into the main embedding; absent otherwise.
std::optional<SpeakerUpdateResult> updateSpeakerWithSegment(
    std::span<const float> currentMainEmbedding, const std::vector<RawEmbedding>& currentRawEmbeddings,
    float currentDuration, float segmentDuration, std::span<const float> segmentEmbedding,
    const platform::Uuid& segmentId, float alpha, float minSegmentDuration);

struct MergedHistory {
  std::vector<RawEmbedding> mergedRaw;
  float mergedDuration = 0;
  std::optional<std::vector<float>> newMainEmbedding;
};
// Both lists joined, the `maxCapacity` newest kept (newest first) when they exceed it, the
// durations added and the kept embeddings averaged.
MergedHistory mergeSpeakers(const std::vector<RawEmbedding>& speaker1Raw, float speaker1Duration,
                            const std::vector<RawEmbedding>& speaker2Raw, float speaker2Duration,
                            std::size_t maxCapacity);

// The unit-length mean of the embeddings that have the first one's length; absent for an
// empty list or an empty first embedding.
std::optional<std::vector<float>> averageEmbeddings(const std::vector<std::vector<float>>& embeddings);

}  // namespace rivulet::SpeakerUtilities
