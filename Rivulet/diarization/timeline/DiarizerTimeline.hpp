// The spine of the streaming diarizers: per-frame speaker probabilities handed over chunk by
// chunk as a finalized part that never changes and a tentative tail the next chunk replaces.
// The timeline stores them behind a cursor of finalized frames, turns them into segments
// through its segment builder, keeps one speaker record per occupied slot and answers every
// change with the segments it finalized and the current tentative ones.
//
// Thread-safe: every operation holds the timeline's lock for its whole run, so a diarizer
// may feed it while readers poll it. Lock order: the timeline's, then a speaker's; a
// predicate given to reset runs under the timeline's lock and must not call it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/diarization/timeline/DiarizerSpeaker.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineConfig.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineUpdate.hpp"
#include "Rivulet/diarization/timeline/SegmentScratch.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {

class DiarizerTimeline {
 public:
  using SpeakerMap = std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>>;

  class Snapshot {
   public:
    std::map<std::int64_t, DiarizerSpeaker::Snapshot> speakers;
    std::vector<float> finalizedPredictions;
    std::vector<float> tentativePredictions;
    std::int64_t numFinalizedFrames = 0;

   private:
    friend class DiarizerTimeline;
    std::vector<SegmentScratch> scratches_;
  };

  struct ConfiguredSnapshot {
    DiarizerTimelineConfig config;
    Snapshot snapshot;
  };

  // The sets of speakers a caller may mean to keep on a reset; the reset operations take the
  // choice as a Boolean or a predicate.
  enum class KeptOnReset {
    nothing,
    namedSpeakers,
    allSpeakers,
    speakersWithoutSegments,
    speakersWithSegments
  };

  // Throws DiarizerTimelineError (invalidConfiguration) for a configuration it cannot use.
  explicit DiarizerTimeline(const DiarizerTimelineConfig& config);
  // A timeline holding complete prediction lists, as rebuild() leaves it. Throws
  // DiarizerTimelineError for misaligned lists.
  DiarizerTimeline(const std::vector<float>& finalizedPredictions,
                   const std::vector<float>& tentativePredictions, const DiarizerTimelineConfig& config,
                   bool isComplete);
  // The snapshot's predictions, cursor and builder state under the given configuration, with
  // new speaker records (new ids) when that configuration stores segments. Throws
  // DiarizerTimelineError (invalidConfiguration) when the snapshot has another slot count.
  DiarizerTimeline(const Snapshot& snapshot, const DiarizerTimelineConfig& config);
  explicit DiarizerTimeline(const ConfiguredSnapshot& configured)
      : DiarizerTimeline(configured.snapshot, configured.config) {}
  DiarizerTimeline(const DiarizerTimeline&) = delete;
  DiarizerTimeline& operator=(const DiarizerTimeline&) = delete;

  const DiarizerTimelineConfig& config() const { return config_; }
  std::int64_t speakerCapacity() const { return config_.numSpeakers; }

  std::vector<float> finalizedPredictions() const;
  std::vector<float> tentativePredictions() const;
  // Finalized frames since the start or the last reset; trimming does not lower it.
  std::int64_t numFinalizedFrames() const;
  std::int64_t numTentativeFrames() const;
  std::int64_t numFrames() const;
  // A copy of the slot map; the records themselves are shared.
  SpeakerMap speakers() const;
  bool hasSegments() const;
  float finalizedDuration() const;
  float tentativeDuration() const;
  float duration() const;

  // Appends a chunk at the cursor. Throws DiarizerTimelineError for a list that is not whole
  // frames, before anything changes.
  DiarizerTimelineUpdate addPredictions(const std::vector<float>& finalizedPredictions,
                                        const std::vector<float>& tentativePredictions);
  DiarizerTimelineUpdate addChunk(const DiarizerChunkResult& chunk);
  // Folds the tentative tail into the finalized data; the moved segments keep their flags.
  void finalize();
  void reset(bool keepingSpeakers);
  void resetKeepingSpeakersWhere(const std::function<bool(const DiarizerSpeaker&)>& keep);
  // A reset followed by one add of complete lists, finalized when isComplete. Throws
  // DiarizerTimelineError for misaligned lists, before anything changes.
  DiarizerTimelineUpdate rebuild(const std::vector<float>& finalizedPredictions,
                                 const std::vector<float>& tentativePredictions, bool keepingSpeakers,
                                 bool isComplete);

  Snapshot takeSnapshot() const;
  // Restores predictions, cursor and builder state, and the records of slots the snapshot
  // knows (their names too unless keepingSpeakers). Without keepingSpeakers, records the
  // snapshot does not know are removed.
  void rollback(const Snapshot& snapshot, bool keepingSpeakers);

  // Names the record at the slot (the lowest free slot when absent), creating it when the
  // slot is empty; an absent name clears the name. Absent when no slot fits.
  std::shared_ptr<DiarizerSpeaker> upsertSpeaker(const std::optional<std::string>& name,
                                                 std::optional<std::int64_t> slot = std::nullopt);
  // Places the record at the slot. With transferCurrentSegment, the segment of the run still
  // open in that slot moves from the old record to this one; without, that run is dropped.
  std::shared_ptr<DiarizerSpeaker> upsertSpeaker(const std::shared_ptr<DiarizerSpeaker>& speaker,
                                                 std::optional<std::int64_t> slot,
                                                 bool transferCurrentSegment);
  std::shared_ptr<DiarizerSpeaker> removeSpeaker(std::int64_t slot, bool clearCurrentSegment);

  // Not-a-number outside the stored data or the slots.
  float probability(std::int64_t speaker, std::int64_t frame) const;
  float tentativeProbability(std::int64_t speaker, std::int64_t frame) const;

 private:
  DiarizerTimelineUpdate addChunkLocked(const DiarizerChunkResult& chunk) QUEDRA_REQUIRES(mutex_);
  void finalizeLocked() QUEDRA_REQUIRES(mutex_);
  void resetLocked(bool keepingSpeakers) QUEDRA_REQUIRES(mutex_);
  void clearPredictionsLocked() QUEDRA_REQUIRES(mutex_);
  void runPass(const std::vector<float>& predictions, bool finalized, std::vector<DiarizerSegment>& out)
      QUEDRA_REQUIRES(mutex_);
  void trimLocked() QUEDRA_REQUIRES(mutex_);
  void verifyCounts(std::size_t finalized, std::size_t tentative) const;
  std::optional<std::int64_t> freeSlotLocked() const QUEDRA_REQUIRES(mutex_);
  bool slotInRange(std::int64_t slot) const { return slot >= 0 && slot < config_.numSpeakers; }

  const DiarizerTimelineConfig config_;
  mutable platform::Mutex mutex_;
  SpeakerMap speakers_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<float> finalized_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<float> tentative_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t cursor_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::vector<SegmentScratch> scratches_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
