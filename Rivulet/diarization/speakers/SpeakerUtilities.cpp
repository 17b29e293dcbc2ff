/*
 * Measures, checks and combines speaker embeddings without keeping state between calls.
 * cosineDistance is the common measure behind the closest-speaker search, while validateEmbedding
 * guards the paths that take in a new embedding: creation, blending and the raw list. A new
 * segment passes through updateSpeakerWithSegment, which normalizes it, appends it to a copy of
 * the raw list and blends it into the main embedding. Merging instead rebuilds the main embedding
 * as an average of the raw entries it keeps. Failures come back as an empty optional, false or an
 * infinite distance, so callers must test the result before using it.
 */
#include "Rivulet/diarization/speakers/SpeakerUtilities.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/VDSPOperations.hpp"
#include "Rivulet/diarization/detail/ShortestText.hpp"

namespace rivulet::SpeakerUtilities {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::size_t kSegmentCapacity = 50;

const AppLogger& speakerUtilitiesLogger() { return AppLogger::shared("SpeakerUtilities"); }

}  // namespace

// Example: (3,4) and (4,3) have dot product 24 and squared lengths 25 each, so the similarity is
// 24 / (5 * 5) = 0.96 and the distance 0.04.
float cosineDistance(std::span<const float> a, std::span<const float> b) {
  if (a.empty() || a.size() != b.size()) {
    speakerUtilitiesLogger().error("Invalid embeddings: a.count=" + std::to_string(a.size()) +
                                   ", b.count=" + std::to_string(b.size()));
    return kInfinity;
  }
  const float dot = VDSPOperations::dot(a, b);
  const float squaresA = VDSPOperations::sumOfSquares(a);
  const float squaresB = VDSPOperations::sumOfSquares(b);
  // The negated comparison catches NaN sums too, and it keeps the division below from dividing by
  // zero.
  if (!(squaresA > 0) || !(squaresB > 0)) {
    speakerUtilitiesLogger().warning("Zero magnitude embedding detected");
    return kInfinity;
  }
  // Unit vectors, as the speaker database keeps them, need no square roots.
  const bool unit = std::abs(squaresA - 1.0f) <= 0.001f && std::abs(squaresB - 1.0f) <= 0.001f;
  const float similarity = unit ? dot : dot / (std::sqrt(squaresA) * std::sqrt(squaresB));
  // Rounding, or the tolerance of the unit-length shortcut, can push the similarity slightly past
  // -1 or 1. Clamping both ends keeps the distance from going below 0 or above 2.
  if (similarity <= -1.0f) return 2.0f;
  return 1.0f - std::min(similarity, 1.0f);
}

bool validateEmbedding(std::span<const float> embedding, float minMagnitude) {
  if (embedding.empty()) {
    speakerUtilitiesLogger().error("Empty embedding");
    return false;
  }
  const float norm = std::sqrt(VDSPOperations::sumOfSquares(embedding));
  // A NaN anywhere makes the norm NaN, which fails this test and is logged as low magnitude. An
  // infinite value gives an infinite norm, passes here and is caught by the loop below.
  if (!(norm > minMagnitude)) {
    speakerUtilitiesLogger().warning("Low magnitude embedding: " + detail::shortestText(norm));
    return false;
  }
  for (float value : embedding) {
    if (!std::isfinite(value)) {
      speakerUtilitiesLogger().error("Embedding contains NaN or Inf");
      return false;
    }
  }
  return true;
}

// Below 0.2 the segment's duration and the configured distance limits do not matter for assigning;
// duration then decides only whether the speaker is updated. From 0.2 upward both distance and
// duration count. With an assignment limit of 0.65 and an update limit of 0.45, a long enough
// segment at 0.5 is assigned but leaves the speaker as it was.
AssignmentDecision shouldAssignSpeaker(float distance, float duration, const AssignmentConfig& config) {
  AssignmentDecision decision;
  // Not clamped: a distance of 2 gives -1, and an infinite distance gives minus infinity.
  decision.confidence = 1.0f - distance;
  if (distance < 0.2f) {
    decision.shouldAssign = true;
    decision.shouldUpdate = duration >= config.minSpeakerDuration;
    decision.reason = "Very high confidence match";
  } else if (distance < config.maxDistanceForAssignment && duration >= config.minSegmentDuration) {
    decision.shouldAssign = true;
    decision.shouldUpdate = duration >= config.minSpeakerDuration && distance <= config.maxDistanceForUpdate;
    decision.reason = "Sufficient confidence and duration";
  } else {
    // When both distance and duration fall short, the distance is the reason reported.
    decision.reason =
        !(distance < config.maxDistanceForAssignment) ? "Distance too far" : "Duration too short";
  }
  return decision;
}

ClosestSpeaker findClosestSpeaker(std::span<const float> embedding, const std::vector<Speaker>& candidates) {
  // Starting at infinity with a strict comparison means a candidate whose distance is infinite is
  // never chosen, so the speaker stays empty when no candidate is usable.
  ClosestSpeaker closest{std::nullopt, kInfinity};
  for (const auto& candidate : candidates) {
    const float distance = cosineDistance(embedding, candidate.currentEmbedding);
    if (distance < closest.distance) {
      closest.speaker = candidate;
      closest.distance = distance;
    }
  }
  return closest;
}

SpeakerCreationResult validateSpeakerCreation(const std::string& id, const std::optional<std::string>& name,
                                              float duration, std::span<const float> embedding,
                                              const AssignmentConfig& config) {
  if (duration < config.minSpeakerDuration)
    return {std::nullopt, "Duration " + detail::shortestText(duration) + " < minimum " +
                              detail::shortestText(config.minSpeakerDuration)};
  // Must precede the normalization below: a norm above 0.1 rules out scaling a zero vector.
  if (!validateEmbedding(embedding, 0.1f)) return {std::nullopt, "Invalid embedding: failed quality checks"};
  const platform::Date now = speakerClockNow();
  return {SpeakerCreationParams{id, name.value_or("Speaker " + id), duration,
                                VDSPOperations::l2Normalize(embedding), now, now},
          ""};
}

std::optional<Speaker> createSpeaker(const std::string& id, const std::optional<std::string>& name,
                                     float duration, std::span<const float> embedding,
                                     const AssignmentConfig& config) {
  const SpeakerCreationResult check = validateSpeakerCreation(id, name, duration, embedding, config);
  if (!check.succeeded()) {
    speakerUtilitiesLogger().error("Failed to create speaker: " + check.failureReason);
    return std::nullopt;
  }
  const auto& params = *check.success;
  return Speaker(params.id, params.name, params.embedding, params.duration, params.createdAt,
                 params.updatedAt);
}

// alpha is the weight of the old embedding. With alpha 0.9, current (1,0) and next (0,1), the
// blend is (0.9, 0.1), which normalizes to about (0.994, 0.110).
std::optional<std::vector<float>> updateEmbedding(std::span<const float> current, std::span<const float> next,
                                                  float alpha) {
  if (current.empty() || current.size() != next.size() || !validateEmbedding(next, 0.1f)) {
    speakerUtilitiesLogger().error("Invalid embeddings for update");
    return std::nullopt;
  }
  // Both sides are brought to unit length first, so that alpha alone sets their shares and not
  // their magnitudes.
  const std::vector<float> kept = VDSPOperations::l2Normalize(current);
  const std::vector<float> added = VDSPOperations::l2Normalize(next);
  std::vector<float> blend(kept.size());
  for (std::size_t i = 0; i < blend.size(); ++i) blend[i] = alpha * kept[i] + (1.0f - alpha) * added[i];
  return VDSPOperations::l2Normalize(blend);
}

std::optional<RawEmbeddingUpdate> addRawEmbedding(const std::vector<RawEmbedding>& to,
                                                  const platform::Uuid& segmentId,
                                                  std::span<const float> embedding, platform::Date timestamp,
                                                  std::size_t maxCapacity) {
  if (!validateEmbedding(embedding, 0.1f)) {
    speakerUtilitiesLogger().warning("Invalid embedding for segment " + segmentId.string());
    return std::nullopt;
  }
  RawEmbeddingUpdate result{to, false};
  // The front entry makes room, which is the oldest one in a list built by appending. Only one is
  // dropped: 50 entries at capacity 50 stay 50, and a list already above capacity keeps its size.
  // The emptiness test protects the erase when the capacity is 0.
  if (result.updated.size() >= maxCapacity && !result.updated.empty())
    result.updated.erase(result.updated.begin());
  result.updated.emplace_back(segmentId, std::vector<float>(embedding.begin(), embedding.end()), timestamp);
  result.shouldRecalculate = result.updated.size() >= 3;
  return result;
}

RawEmbeddingRemoval removeRawEmbedding(const std::vector<RawEmbedding>& from,
                                       const platform::Uuid& segmentId) {
  RawEmbeddingRemoval result{from, std::nullopt, false};
  const auto found = std::find_if(result.updated.begin(), result.updated.end(),
                                  [&](const RawEmbedding& raw) { return raw.segmentId() == segmentId; });
  if (found == result.updated.end()) return result;
  // Copied before the erase, which invalidates the iterator.
  result.removed = *found;
  result.updated.erase(found);
  result.shouldRecalculate = !result.updated.empty();
  return result;
}

// Works entirely on copies; the caller has to store the returned values for the segment to count.
// Too short a segment or an invalid embedding yields nothing at all.
std::optional<SpeakerUpdateResult> updateSpeakerWithSegment(
    std::span<const float> currentMainEmbedding, const std::vector<RawEmbedding>& currentRawEmbeddings,
    float currentDuration, float segmentDuration, std::span<const float> segmentEmbedding,
    const platform::Uuid& segmentId, float alpha, float minSegmentDuration) {
  if (segmentDuration < minSegmentDuration) return std::nullopt;
  if (!validateEmbedding(segmentEmbedding, 0.1f)) return std::nullopt;
  const std::vector<float> unit = VDSPOperations::l2Normalize(segmentEmbedding);
  const auto raw =
      addRawEmbedding(currentRawEmbeddings, segmentId, unit, speakerClockNow(), kSegmentCapacity);
  if (!raw) return std::nullopt;
  SpeakerUpdateResult result;
  // A failed blend, for instance when the main embedding has another length, leaves only this
  // field empty. The raw list and the duration still include the segment.
  result.updatedMainEmbedding = updateEmbedding(currentMainEmbedding, unit, alpha);
  result.updatedRawEmbeddings = raw->updated;
  result.updatedDuration = currentDuration + segmentDuration;
  result.shouldRecalculate = raw->shouldRecalculate;
  return result;
}

// The previous main embeddings take no part; the new one comes from the kept raw entries only and
// is absent when both lists are empty. Durations are added in full even when entries are dropped.
MergedHistory mergeSpeakers(const std::vector<RawEmbedding>& speaker1Raw, float speaker1Duration,
                            const std::vector<RawEmbedding>& speaker2Raw, float speaker2Duration,
                            std::size_t maxCapacity) {
  MergedHistory merged;
  merged.mergedRaw = speaker1Raw;
  merged.mergedRaw.insert(merged.mergedRaw.end(), speaker2Raw.begin(), speaker2Raw.end());
  if (merged.mergedRaw.size() > maxCapacity) {
    // Sorting happens only when something must go; a list that fits keeps speaker 1's entries
    // followed by speaker 2's. With capacity 3 and times 1, 4 and 2, 3, 5, the entries at 5, 4 and
    // 3 remain. Equal times keep speaker 1's entry first.
    std::stable_sort(
        merged.mergedRaw.begin(), merged.mergedRaw.end(),
        [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp() > b.timestamp(); });
    merged.mergedRaw.erase(merged.mergedRaw.begin() + static_cast<std::ptrdiff_t>(maxCapacity),
                           merged.mergedRaw.end());
  }
  merged.mergedDuration = speaker1Duration + speaker2Duration;
  std::vector<std::vector<float>> embeddings;
  embeddings.reserve(merged.mergedRaw.size());
  for (const auto& raw : merged.mergedRaw) embeddings.push_back(raw.embedding());
  merged.newMainEmbedding = averageEmbeddings(embeddings);
  return merged;
}

std::optional<std::vector<float>> averageEmbeddings(const std::vector<std::vector<float>>& embeddings) {
  if (embeddings.empty() || embeddings.front().empty()) return std::nullopt;
  const std::size_t dimension = embeddings.front().size();
  std::vector<float> sum(dimension, 0.0f);
  std::size_t count = 0;
  for (const auto& embedding : embeddings) {
    // Entries of another length are left out of both the sum and the count, so they do not pull
    // the mean toward zero.
    if (embedding.size() != dimension) continue;
    for (std::size_t i = 0; i < dimension; ++i) sum[i] += embedding[i];
    ++count;
  }
  // The count is at least 1 here, because the first embedding always matches its own length. For
  // (1,0) and (0,1) the mean is (0.5, 0.5), which normalizes to about (0.707, 0.707).
  for (float& value : sum) value /= static_cast<float>(count);
  return VDSPOperations::l2Normalize(sum);
}

}  // namespace rivulet::SpeakerUtilities
