/*
 * Matches segment embeddings to stored speakers by cosine distance, and either updates the closest
 * speaker or founds a new one. assignSpeaker drives that path: findClosestSpeaker picks the
 * candidate, then updateExistingSpeaker changes it, or takeNextNumber supplies the id for a new
 * entry. They share the map speakers_, keyed by speaker id, and the two number counters, which are
 * set again whenever known speakers are loaded or the map is reset. Lookups return ids or copies,
 * so editing a result does not change the stored speaker.
 */
#include "Rivulet/diarization/speakers/SpeakerManager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Rivulet/diarization/VDSPOperations.hpp"
#include "Rivulet/diarization/detail/ShortestText.hpp"
#include "Rivulet/diarization/speakers/SendableSpeaker.hpp"
#include "Rivulet/diarization/speakers/SpeakerUtilities.hpp"

namespace rivulet {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int64_t>::max();

// The number after `number`, held at the largest one instead of overflowing.
std::int64_t after(std::int64_t number) { return number < kLargestNumber ? number + 1 : kLargestNumber; }

}  // namespace

SpeakerManager::SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration,
                               float minEmbeddingUpdateDuration)
    : speakerThreshold(speakerThreshold),
      embeddingThreshold(embeddingThreshold),
      minSpeechDuration(minSpeechDuration),
      minEmbeddingUpdateDuration(minEmbeddingUpdateDuration) {}

SpeakerManager::Closest SpeakerManager::findClosestSpeaker(std::span<const float> embedding) const {
  Closest closest{std::nullopt, kInfinity};
  for (const auto& [id, speaker] : speakers_) {
    const float distance = SpeakerUtilities::cosineDistance(embedding, speaker.currentEmbedding);
    // The strict comparison lets the first speaker in map order win a tie. With an empty map, or
    // no distance below infinity, the id stays unset, so callers must test it before using it.
    if (distance < closest.distance) closest = {id, distance};
  }
  return closest;
}

std::int64_t SpeakerManager::takeNextNumber() {
  // A speaker loaded or kept under a numeric id at or above the counter keeps its id: the
  // counter steps over it instead of replacing that speaker.
  std::int64_t number = nextSpeakerId_;
  while (speakers_.contains(std::to_string(number)) && number < kLargestNumber) ++number;
  // With the counter at 3 and speakers "3" and "4" stored, the number taken is 5 and the counter
  // becomes 6. The loop's bound and after() keep the arithmetic from overflowing.
  nextSpeakerId_ = after(number);
  highestSpeakerId_ = std::max(highestSpeakerId_, number);
  return number;
}

std::optional<Speaker> SpeakerManager::assignSpeaker(std::span<const float> embedding, float speechDuration,
                                                     float /*confidence*/, std::optional<float> threshold,
                                                     const std::optional<std::string>& newName) {
  // A wrong size is refused before any distance is computed, and neither the map nor the counters
  // change.
  if (embedding.size() != kEmbeddingSize) {
    logger_.error("Invalid embedding size: " + std::to_string(embedding.size()));
    return std::nullopt;
  }
  const std::vector<float> unit = VDSPOperations::l2Normalize(embedding);
  const float limit = threshold.value_or(speakerThreshold);
  const Closest closest = findClosestSpeaker(unit);
  // A distance equal to the limit does not match here, whereas findSpeaker and
  // findMatchingSpeakers accept it. Duration plays no part in this test, so a segment too short to
  // found a speaker can still join one.
  if (closest.id && closest.distance < limit) {
    updateExistingSpeaker(*closest.id, unit, speechDuration, closest.distance);
    // The copy is taken after the update, so the caller sees the new duration and embedding.
    return getSpeaker(*closest.id);
  }
  if (speechDuration >= minSpeechDuration) {
    // The number is drawn only once the segment is long enough; rejected segments therefore leave
    // no gaps in the numbering.
    const std::string id = std::to_string(takeNextNumber());
    const platform::Date now = speakerClockNow();
    Speaker speaker(id, newName.value_or("Speaker " + id), unit, speechDuration, now, now);
    // The founding segment goes into the raw list too. Otherwise the first later recalculation
    // would build the mean without it.
    speaker.addRawEmbedding(RawEmbedding(platform::Uuid::random(), unit, now));
    speakers_.insert_or_assign(id, speaker);
    logger_.info("Created new speaker " + id +
                 " (distance to closest: " + detail::shortestText(closest.distance) + ")");
    return speaker;
  }
  logger_.debug("Audio segment too short (" + detail::shortestText(speechDuration) +
                "s) to create new speaker");
  return std::nullopt;
}

void SpeakerManager::updateExistingSpeaker(const std::string& id, const std::vector<float>& embedding,
                                           float duration, float distance) {
  const auto found = speakers_.find(id);
  if (found == speakers_.end()) {
    logger_.error("Speaker " + id + " not found in database");
    return;
  }
  Speaker& speaker = found->second;
  // Two bands: with embeddingThreshold 0.45 and an assignment limit of 0.65, a distance of 0.30
  // refines the voice, while 0.55 only adds speech time and a new date, leaving the embedding and
  // updateCount alone.
  if (distance < embeddingThreshold) {
    // A vector too weak to pass changes nothing in this band, not even the duration.
    if (VDSPOperations::sumOfSquares(embedding) > 0.01f)
      speaker.updateMainEmbedding(duration, embedding, platform::Uuid::random(), 0.9f);
  } else {
    speaker.duration += duration;
    speaker.updatedAt = speakerClockNow();
  }
}

void SpeakerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers,
                                             SpeakerInitializationMode mode, bool preserveIfPermanent) {
  // With preserveIfPermanent, permanent speakers survive this reset, so the loop below can still
  // meet a stored id in reset mode. An id given twice in the list leads there as well.
  if (mode == SpeakerInitializationMode::reset) reset(preserveIfPermanent);
  std::int64_t highest = 0;
  for (const auto& given : speakers) {
    if (given.currentEmbedding.size() != kEmbeddingSize) {
      logger_.warning("Skipping speaker " + given.id() +
                      " - invalid embedding size: " + std::to_string(given.currentEmbedding.size()));
      continue;
    }
    const auto stored = speakers_.find(given.id());
    bool accepted = true;
    if (stored == speakers_.end()) {
      speakers_.insert_or_assign(given.id(), given);
    } else {
      // It is the stored speaker's flag that protects it; the given speaker's own flag has no say.
      const bool guarded = stored->second.isPermanent && preserveIfPermanent;
      switch (mode) {
        case SpeakerInitializationMode::merge:
          if (guarded) {
            logger_.warning("Failed to merge Speaker " + given.id() + " into Speaker " + stored->first +
                            " because the existing speaker is permanent. Skipping");
            accepted = false;
          } else {
            logger_.warning("Speaker " + given.id() + " is already initialized. Merging with old speaker.");
            // The merged speaker takes the given name but keeps its stored id, creation date and
            // permanence. The given raw embeddings are joined in; the given main embedding itself
            // is not used.
            stored->second.mergeWith(given, given.name);
          }
          break;
        case SpeakerInitializationMode::overwrite:
        case SpeakerInitializationMode::reset:
          if (guarded) {
            logger_.warning("Failed to overwrite Speaker " + given.id() +
                            " because it is permanent. Skipping");
            accepted = false;
          } else {
            logger_.warning("Speaker " + given.id() + " is already initialized. Overwriting old speaker.");
            // The whole value is replaced, including permanence and history, unlike in a merge.
            stored->second = given;
          }
          break;
        case SpeakerInitializationMode::skip:
          logger_.warning("Speaker " + given.id() + " is already initialized. Skipping new speaker.");
          accepted = false;
          break;
      }
    }
    if (!accepted) continue;
    // Only speakers accepted in this call count, and text ids count for nothing. If "7" is skipped
    // and no other is given, the counter restarts at 1; takeNextNumber later steps over "7" when
    // it gets there.
    if (const auto number = SendableSpeaker::numericId(given.id())) highest = std::max(highest, *number);
    logger_.info("Initialized known speaker: " + given.id() + " with " +
                 std::to_string(given.rawEmbeddings.size()) + " raw embeddings");
  }
  highestSpeakerId_ = highest;
  nextSpeakerId_ = after(highest);
  logger_.info("Initialized with " + std::to_string(speakers_.size()) +
               " known speakers, next ID will be: " + std::to_string(nextSpeakerId_));
}

void SpeakerManager::restartCountersFromStoredNumbers() {
  // Starting from 0 means that negative ids never lower the counter, and that an empty map makes 1
  // the next number.
  std::int64_t highest = 0;
  for (const auto& [id, speaker] : speakers_) {
    if (const auto number = SendableSpeaker::numericId(id)) highest = std::max(highest, *number);
  }
  highestSpeakerId_ = highest;
  nextSpeakerId_ = after(highest);
}

void SpeakerManager::reset(bool keepIfPermanent) {
  if (keepIfPermanent) {
    std::erase_if(speakers_, [](const auto& entry) { return !entry.second.isPermanent; });
  } else {
    speakers_.clear();
  }
  // Must follow the removal, since it scans what is left: if only permanent speaker "4" remains,
  // the next number is 5.
  restartCountersFromStoredNumbers();
  logger_.info("Speaker database reset");
}

SpeakerManager::Match SpeakerManager::findSpeaker(std::span<const float> embedding,
                                                  std::optional<float> threshold) const {
  const Closest closest = findClosestSpeaker(embedding);
  if (closest.id && closest.distance <= threshold.value_or(speakerThreshold))
    return {closest.id, closest.distance};
  // A miss reports infinity, not the distance of the closest speaker that failed the limit.
  return {std::nullopt, kInfinity};
}

std::vector<std::pair<std::string, float>> SpeakerManager::findMatchingSpeakers(
    std::span<const float> embedding, std::optional<float> threshold) const {
  const float limit = threshold.value_or(speakerThreshold);
  std::vector<std::pair<std::string, float>> matches;
  for (const auto& [id, speaker] : speakers_) {
    const float distance = SpeakerUtilities::cosineDistance(embedding, speaker.currentEmbedding);
    if (distance <= limit) matches.emplace_back(id, distance);
  }
  // Closest first; the stable sort leaves speakers at equal distances in map order.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  return matches;
}

std::vector<std::string> SpeakerManager::findSpeakers(const Predicate& where) const {
  std::vector<std::string> ids;
  for (const auto& [id, speaker] : speakers_) {
    if (where(speaker)) ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> SpeakerManager::speakerIds() const {
  std::vector<std::string> ids;
  for (const auto& entry : speakers_) ids.push_back(entry.first);
  return ids;  // the map keeps them ascending
}

std::vector<std::string> SpeakerManager::permanentSpeakerIds() const {
  return findSpeakers([](const Speaker& speaker) { return speaker.isPermanent; });
}

std::vector<Speaker> SpeakerManager::getSpeakerList() const {
  std::vector<Speaker> list;
  for (const auto& entry : speakers_) list.push_back(entry.second);
  return list;
}

std::optional<Speaker> SpeakerManager::getSpeaker(const std::string& id) const {
  const auto found = speakers_.find(id);
  if (found == speakers_.end()) return std::nullopt;
  return found->second;
}

SpeakerManager::Statistics SpeakerManager::getGlobalSpeakerStats() const {
  // Without speakers the average below would divide by zero.
  if (speakers_.empty()) return {};
  Statistics stats;
  std::int64_t updates = 0;
  for (const auto& [id, speaker] : speakers_) {
    ++stats.totalSpeakers;
    stats.totalDuration += speaker.duration;
    updates += speaker.updateCount;
    if (!speaker.rawEmbeddings.empty()) ++stats.speakersWithHistory;
  }
  // Mean updates per speaker, with ten counting as full confidence: 5 and 9 updates over two
  // speakers give 14 / 2 / 10 = 0.7. A mean above ten is capped at 1 in the result.
  const float confidence = static_cast<float>(updates) / static_cast<float>(stats.totalSpeakers) / 10.0f;
  stats.averageConfidence = std::min(confidence, 1.0f);
  char line[160];
  // snprintf bounds the text to the buffer, so very large values would shorten the line instead of
  // overrunning it.
  std::snprintf(line, sizeof line,
                "Global stats - Speakers: %lld, Duration: %.1fs, Avg confidence: %.2f, With history: %lld",
                static_cast<long long>(stats.totalSpeakers), static_cast<double>(stats.totalDuration),
                static_cast<double>(confidence), static_cast<long long>(stats.speakersWithHistory));
  logger_.info(line);
  return stats;
}

}  // namespace rivulet
