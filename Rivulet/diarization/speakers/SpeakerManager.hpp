// The known speakers of one online diarization, keyed by id, and the rule that sends each
// new speaker embedding to its closest speaker (refining it) or founds a new speaker. Around
// it: loading known speakers, reset, lookups, a permanence flag that protects speakers from
// reset, removal and merging, merging and merge suggestions, removals, insert-or-update,
// moving one segment between speakers, and statistics.
//
// A value: copying it copies the database. No operation throws; a bad request is logged
// (category "SpeakerManager") and leaves the database unchanged. Speakers are kept in
// ascending id-text order, which is the order the operations below walk them in.
// Thread-compatible: its owner serializes access.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/speakers/Speaker.hpp"
#include "Rivulet/diarization/speakers/SpeakerInitializationMode.hpp"

namespace rivulet {

class SpeakerManager {
 public:
  // Assignment and loading accept embeddings of exactly this many values.
  static constexpr std::size_t kEmbeddingSize = 256;

  struct Match {
    std::optional<std::string> id;  // none when nothing is within the threshold
    float distance;                 // +infinity without a match
  };
  struct MergeSuggestion {
    std::string speakerToMerge;
    std::string destination;
  };
  struct Statistics {
    std::int64_t totalSpeakers = 0;
    float totalDuration = 0;
    float averageConfidence = 0;  // mean update count / 10, at most 1
    std::int64_t speakersWithHistory = 0;
  };
  using Predicate = std::function<bool(const Speaker&)>;

  SpeakerManager(float speakerThreshold = 0.65f, float embeddingThreshold = 0.45f,
                 float minSpeechDuration = 1.0f, float minEmbeddingUpdateDuration = 2.0f);

  // An embedding strictly closer than the threshold (the stored one unless given) joins
  // its closest speaker, refining the speaker's embedding when also closer than
  // `embeddingThreshold`; otherwise, with at least `minSpeechDuration` seconds, it founds
  // speaker "<nextSpeakerId>" (named `newName` when given, else "Speaker <id>"). Returns the
  // speaker as stored, or nothing (wrong length, or too short to found a speaker).
  // `confidence` takes no part in the decision.
  std::optional<Speaker> assignSpeaker(std::span<const float> embedding, float speechDuration,
                                       float confidence = 1.0f,
                                       std::optional<float> speakerThreshold = std::nullopt,
                                       const std::optional<std::string>& newName = std::nullopt);

  // Stores known speakers (256-value embeddings only). An id already stored is merged,
  // overwritten or skipped by `mode`; with `preserveIfPermanent` a permanent stored speaker
  // is neither merged into nor overwritten. `reset` empties the database first. The
  // counters then follow the numeric ids of the speakers this call accepted, and the next
  // speaker created gets a number no stored speaker holds.
  void initializeKnownSpeakers(const std::vector<Speaker>& speakers,
                               SpeakerInitializationMode mode = SpeakerInitializationMode::skip,
                               bool preserveIfPermanent = true);

  // Empties the database, or keeps exactly the permanent speakers; the counters restart
  // after the largest numeric id kept.
  void reset(bool keepIfPermanent = false);

  // The closest speaker when within the threshold (inclusive).
  Match findSpeaker(std::span<const float> embedding,
                    std::optional<float> speakerThreshold = std::nullopt) const;
  // Every speaker within the threshold (inclusive), closest first.
  std::vector<std::pair<std::string, float>> findMatchingSpeakers(
      std::span<const float> embedding, std::optional<float> speakerThreshold = std::nullopt) const;
  std::vector<std::string> findSpeakers(const Predicate& where) const;

  bool hasSpeaker(const std::string& id) const { return speakers_.contains(id); }
  std::size_t speakerCount() const { return speakers_.size(); }
  std::vector<std::string> speakerIds() const;           // ascending as text
  std::vector<std::string> permanentSpeakerIds() const;  // ascending as text
  const std::map<std::string, Speaker>& getAllSpeakers() const { return speakers_; }
  std::vector<Speaker> getSpeakerList() const;
  std::optional<Speaker> getSpeaker(const std::string& id) const;
  // The ids (not the display names), ascending as text.
  std::vector<std::string> getCurrentSpeakerNames() const { return speakerIds(); }
  Statistics getGlobalSpeakerStats() const;

  void makeSpeakerPermanent(const std::string& id);
  void revokePermanence(const std::string& id);
  void resetPermanentFlags();

  // Folds speaker `source` into `destination` and removes the source; nothing for equal or
  // unknown ids, or a permanent source when `stopIfPermanent`.
  void mergeSpeaker(const std::string& source, const std::string& destination,
                    const std::optional<std::string>& mergedName = std::nullopt, bool stopIfPermanent = true);
  // Pairs closer than the threshold (strict); a permanent speaker is always the destination.
  std::vector<MergeSuggestion> findMergeablePairs(std::optional<float> speakerThreshold = std::nullopt,
                                                  bool excludeIfBothPermanent = true) const;

  void removeSpeaker(const std::string& id, bool keepIfPermanent = true);
  // Removes speakers last updated strictly before `since`.
  void removeSpeakersInactive(platform::Date since, bool keepIfPermanent = true);
  void removeSpeakersInactive(double seconds, bool keepIfPermanent = true);
  void removeSpeakers(const Predicate& where, bool keepIfPermanent = true);

  // Inserts a speaker, or replaces a stored one's embedding, duration, raw embeddings and
  // update count (its name only when given, its flag only to set it, its creation date
  // never).
  void upsertSpeaker(const Speaker& speaker);
  void upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                     const std::vector<float>& currentEmbedding, float duration,
                     const std::vector<RawEmbedding>& rawEmbeddings, std::int64_t updateCount,
                     std::optional<platform::Date> createdAt, std::optional<platform::Date> updatedAt,
                     bool isPermanent);

  // Moves one raw embedding from one speaker's list to the end of another's; main
  // embeddings, durations and dates stay. False when a speaker or the segment is missing.
  bool reassignSegment(const platform::Uuid& segmentId, const std::string& from, const std::string& to);

  float speakerThreshold = 0.65f;           // assignment needs a distance strictly below this
  float embeddingThreshold = 0.45f;         // refinement needs a distance strictly below this
  float minSpeechDuration = 1.0f;           // seconds that found a new speaker
  float minEmbeddingUpdateDuration = 2.0f;  // kept for callers

  std::int64_t nextSpeakerId() const { return nextSpeakerId_; }
  std::int64_t highestSpeakerId() const { return highestSpeakerId_; }

 private:
  struct Closest {
    std::optional<std::string> id;
    float distance;
  };
  Closest findClosestSpeaker(std::span<const float> embedding) const;
  void updateExistingSpeaker(const std::string& id, const std::vector<float>& embedding, float duration,
                             float distance);
  // A number for a new speaker that no stored speaker holds as its id.
  std::int64_t takeNextNumber();
  void restartCountersFromStoredNumbers();

  AppLogger logger_{"SpeakerManager"};
  std::map<std::string, Speaker> speakers_;
  std::int64_t nextSpeakerId_ = 1;
  std::int64_t highestSpeakerId_ = 0;
};

}  // namespace rivulet
