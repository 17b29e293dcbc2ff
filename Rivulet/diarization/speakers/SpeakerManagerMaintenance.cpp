// SpeakerManager's upkeep of the database: permanence, merging, removals, insert-or-update
// and segment moves.
#include <algorithm>
#include <chrono>
#include <limits>

#include "Rivulet/diarization/speakers/SendableSpeaker.hpp"
#include "Rivulet/diarization/speakers/SpeakerManager.hpp"
#include "Rivulet/diarization/speakers/SpeakerUtilities.hpp"

namespace rivulet {

// Only the flag changes. updatedAt stays as it was, so a speaker idle for long can qualify for
// removeSpeakersInactive as soon as the flag is cleared again.
void SpeakerManager::makeSpeakerPermanent(const std::string& id) {
  const auto found = speakers_.find(id);
  if (found == speakers_.end()) {
    logger_.warning("Failed to mark speaker " + id + " as permanent (speaker not found).");
    return;
  }
  logger_.info("Marking speaker " + id + " as permanent.");
  found->second.isPermanent = true;
}

void SpeakerManager::revokePermanence(const std::string& id) {
  const auto found = speakers_.find(id);
  if (found == speakers_.end()) {
    logger_.warning("Failed to revoke permanence from speaker " + id + " (speaker not found).");
    return;
  }
  logger_.info("Revoking permanence from speaker " + id + ".");
  found->second.isPermanent = false;
}

void SpeakerManager::resetPermanentFlags() {
  for (auto& entry : speakers_) entry.second.isPermanent = false;
}

// The permanence check looks at the source alone, because the destination survives the merge.
// Every refusal returns without a log line, so a caller learns the outcome only by looking the
// source up afterwards. The id counters stay as they are, so the source's number is not handed
// back.
void SpeakerManager::mergeSpeaker(const std::string& source, const std::string& destination,
                                  const std::optional<std::string>& mergedName, bool stopIfPermanent) {
  if (source == destination) return;
  const auto from = speakers_.find(source);
  const auto into = speakers_.find(destination);
  if (from == speakers_.end() || into == speakers_.end()) return;
  if (stopIfPermanent && from->second.isPermanent) return;
  into->second.mergeWith(from->second, mergedName);
  // The source goes last, since mergeWith reads it. Erasing from a std::map invalidates only the
  // erased entry's iterator, so the destination is untouched.
  speakers_.erase(from);
}

// Compares each unordered pair once, walking the ids in text order, and changes nothing.
// Suggestions may overlap: with A, B and C all close and none permanent, the result is B into A, C
// into A, C into B. Applied in that order through mergeSpeaker, the third does nothing because C
// is already gone.
std::vector<SpeakerManager::MergeSuggestion> SpeakerManager::findMergeablePairs(
    std::optional<float> threshold, bool excludeIfBothPermanent) const {
  const float limit = threshold.value_or(speakerThreshold);
  // Pointers avoid copying whole speakers and give the pair loop indexes. They stay valid because
  // the map is not modified during the call.
  std::vector<const Speaker*> speakers;
  for (const auto& entry : speakers_) speakers.push_back(&entry.second);
  std::vector<MergeSuggestion> pairs;
  for (std::size_t i = 0; i < speakers.size(); ++i) {
    for (std::size_t j = i + 1; j < speakers.size(); ++j) {
      const Speaker& a = *speakers[i];
      const Speaker& b = *speakers[j];
      if (excludeIfBothPermanent && a.isPermanent && b.isPermanent) {
        logger_.info("findMergeablePairs: Skipping " + a.id() + " and " + b.id() + " as both are permanent");
        continue;
      }
      // Written as a negated "less than" so that a NaN distance is skipped as well; the infinite
      // distance of unusable embeddings never passes either.
      if (!(SpeakerUtilities::cosineDistance(a.currentEmbedding, b.currentEmbedding) < limit)) continue;
      // With b permanent, a is folded into b, which also covers two permanent speakers when those
      // are not excluded. Otherwise the speaker with the earlier id, a, is the destination,
      // whether or not it is permanent.
      if (b.isPermanent) {
        pairs.push_back({a.id(), b.id()});
      } else {
        pairs.push_back({b.id(), a.id()});
      }
    }
  }
  return pairs;
}

void SpeakerManager::removeSpeaker(const std::string& id, bool keepIfPermanent) {
  const auto found = speakers_.find(id);
  if (found == speakers_.end()) {
    logger_.warning("Failed to remove speaker: " + id + " (Speaker not found)");
    return;
  }
  if (keepIfPermanent && found->second.isPermanent) {
    logger_.warning("Failed to remove speaker: " + id + " (Speaker is permanent)");
    return;
  }
  speakers_.erase(found);
  logger_.info("Removing speaker: " + id);
}

void SpeakerManager::removeSpeakersInactive(platform::Date since, bool keepIfPermanent) {
  std::erase_if(speakers_, [&](const auto& entry) {
    const Speaker& speaker = entry.second;
    // A speaker updated exactly at the cutoff stays.
    if (!(speaker.updatedAt < since) || (keepIfPermanent && speaker.isPermanent)) return false;
    logger_.info("Removing speaker " + entry.first + " due to inactivity");
    return true;
  });
}

// Turns an idle time into a cutoff date: at clock time 1000 with 300 seconds the cutoff is 700, so
// a speaker last updated at 699 goes and one updated at 700 stays.
void SpeakerManager::removeSpeakersInactive(double seconds, bool keepIfPermanent) {
  const platform::Date now = speakerClockNow();
  removeSpeakersInactive(platform::Date{now.secondsSinceReferenceDate - seconds}, keepIfPermanent);
}

void SpeakerManager::removeSpeakers(const Predicate& where, bool keepIfPermanent) {
  // Judge every speaker on the database as it was when the call began.
  std::vector<std::string> doomed;
  for (const auto& [id, speaker] : speakers_) {
    // The permanence test comes first, so the predicate is not called for protected speakers.
    if ((!keepIfPermanent || !speaker.isPermanent) && where(speaker)) doomed.push_back(id);
  }
  for (const auto& id : doomed) {
    speakers_.erase(id);
    logger_.info("Removing speaker " + id + " based on predicate");
  }
}

// Passes the speaker's name as given, so updating through this overload always replaces the stored
// name.
void SpeakerManager::upsertSpeaker(const Speaker& speaker) {
  upsertSpeaker(speaker.id(), speaker.name, speaker.currentEmbedding, speaker.duration, speaker.rawEmbeddings,
                speaker.updateCount, speaker.createdAt, speaker.updatedAt, speaker.isPermanent);
}

void SpeakerManager::upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                                   const std::vector<float>& currentEmbedding, float duration,
                                   const std::vector<RawEmbedding>& rawEmbeddings, std::int64_t updateCount,
                                   std::optional<platform::Date> createdAt,
                                   std::optional<platform::Date> updatedAt, bool isPermanent) {
  const platform::Date now = speakerClockNow();
  const auto found = speakers_.find(id);
  if (found == speakers_.end()) {
    // A missing name falls back to the bare id, and missing dates to one shared clock reading.
    Speaker speaker(id, name.value_or(id), currentEmbedding, duration, createdAt.value_or(now),
                    updatedAt.value_or(now), isPermanent);
    speaker.rawEmbeddings = rawEmbeddings;
    speaker.updateCount = updateCount;
    speakers_.insert_or_assign(id, std::move(speaker));
    // Keeps automatic numbering ahead of ids chosen by the caller. Inserting an id with the number
    // 7 while the next number is 3 raises the highest to 7 and the next to 8; inserting number 2
    // afterwards lowers neither.
    if (const auto number = SendableSpeaker::numericId(id)) {
      highestSpeakerId_ = std::max(highestSpeakerId_, *number);
      // Adding 1 to the largest 64-bit value would be signed overflow, which is undefined, so that
      // number leaves the next one unchanged.
      if (*number < std::numeric_limits<std::int64_t>::max())
        nextSpeakerId_ = std::max(nextSpeakerId_, *number + 1);
    }
    logger_.info("Inserted new speaker: " + id);
    return;
  }
  Speaker& stored = found->second;
  stored.currentEmbedding = currentEmbedding;
  stored.duration = duration;
  stored.rawEmbeddings = rawEmbeddings;
  stored.updateCount = updateCount;
  stored.updatedAt = updatedAt.value_or(now);
  if (name) stored.name = *name;
  // A false argument does not clear a stored flag; that takes revokePermanence or
  // resetPermanentFlags.
  if (isPermanent) stored.isPermanent = true;
  logger_.info("Updated existing speaker: " + id);
}

bool SpeakerManager::reassignSegment(const platform::Uuid& segmentId, const std::string& from,
                                     const std::string& to) {
  const auto source = speakers_.find(from);
  const auto destination = speakers_.find(to);
  if (source == speakers_.end() || destination == speakers_.end()) {
    logger_.warning("One or both speakers not found: from=" + from + ", to=" + to);
    return false;
  }
  auto& raws = source->second.rawEmbeddings;
  const auto found = std::find_if(raws.begin(), raws.end(),
                                  [&](const RawEmbedding& raw) { return raw.segmentId() == segmentId; });
  if (found == raws.end()) {
    logger_.warning("Segment " + segmentId.string() + " not found in speaker " + from);
    return false;
  }
  // Copied out before the erase, which would leave the iterator dangling. This also makes a move
  // with equal from and to work: the segment simply goes to the end of its own list.
  const RawEmbedding moved = *found;
  raws.erase(found);
  destination->second.rawEmbeddings.push_back(moved);
  logger_.info("Reassigned segment " + segmentId.string() + " from " + from + " to " + to);
  return true;
}

}  // namespace rivulet
