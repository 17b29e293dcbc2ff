// One speaker slot of a diarizer timeline: a name, the slot it occupies, and its finalized
// and tentative segments. Thread-safe: every operation holds the record's own lock. The
// timeline takes this lock while holding its own; code holding it must not call the timeline.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/diarization/timeline/DiarizerSegment.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/Uuid.hpp"

namespace rivulet {

class DiarizerSpeaker {
 public:
  struct Snapshot {
    std::optional<std::string> name;
    std::int64_t index = 0;
    std::vector<DiarizerSegment> finalizedSegments;
    std::vector<DiarizerSegment> tentativeSegments;
  };

  explicit DiarizerSpeaker(std::int64_t index, std::optional<std::string> name = std::nullopt,
                           platform::Uuid id = platform::Uuid::random());
  // A new record (new id) with the snapshot's slot, name and segments.
  explicit DiarizerSpeaker(const Snapshot& snapshot);
  DiarizerSpeaker(const DiarizerSpeaker&) = delete;
  DiarizerSpeaker& operator=(const DiarizerSpeaker&) = delete;

  const platform::Uuid& id() const { return id_; }
  std::optional<std::string> name() const;
  std::int64_t index() const;
  // The name, else "Speaker " and the slot.
  std::string description() const;

  std::vector<DiarizerSegment> finalizedSegments() const;
  std::vector<DiarizerSegment> tentativeSegments() const;
  void setFinalizedSegments(std::vector<DiarizerSegment> segments);
  void setTentativeSegments(std::vector<DiarizerSegment> segments);

  bool hasSegments() const;
  std::size_t segmentCount() const;
  std::size_t finalizedSegmentCount() const;
  std::size_t tentativeSegmentCount() const;
  // The last tentative segment, else the last finalized one.
  std::optional<DiarizerSegment> lastSegment() const;
  float speechDuration() const;
  float finalizedSpeechDuration() const;
  float tentativeSpeechDuration() const;
  std::int64_t numSpeechFrames() const;
  std::int64_t numFinalizedSpeechFrames() const;
  std::int64_t numTentativeSpeechFrames() const;

  // An absent name clears it.
  void rename(std::optional<std::string> name);
  void reassign(std::int64_t slot);
  // Moves the tentative segments after the finalized ones; their flags stay as they are.
  void finalize();
  // Empties both lists; name and slot stay.
  void reset();
  void rollback(const Snapshot& snapshot, bool keepingName);
  Snapshot takeSnapshot() const;
  void clearTentative(bool keepingCapacity);
  void appendTentative(const DiarizerSegment& segment);
  void appendFinalized(const DiarizerSegment& segment);
  // To the list the segment's own flag names.
  void append(const DiarizerSegment& segment);
  std::optional<DiarizerSegment> popLastTentative();
  std::optional<DiarizerSegment> popLastFinalized();
  std::optional<DiarizerSegment> popLast(bool fromFinalized);
  // The segment lastSegment() names, removed.
  std::optional<DiarizerSegment> popLast();
  // Removes the segment lastSegment() names when the predicate holds for it. The predicate
  // runs under the lock and must not call this record; what it throws passes through with
  // nothing removed.
  std::optional<DiarizerSegment> popLastIf(const std::function<bool(const DiarizerSegment&)>& predicate);

 private:
  std::optional<DiarizerSegment> lastSegmentLocked() const QUEDRA_REQUIRES(mutex_);

  const platform::Uuid id_;
  mutable platform::Mutex mutex_;
  std::optional<std::string> name_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t index_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<DiarizerSegment> finalized_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<DiarizerSegment> tentative_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
