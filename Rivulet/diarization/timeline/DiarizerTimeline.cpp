/*
 * Turns per-frame speaker probabilities into segments, and keeps both the probabilities and the
 * speakers under one mutex. Each chunk runs two passes of the segment builder: finalized frames
 * first, which move the cursor on, then tentative frames, which are replaced by the next chunk.
 * The cursor counts finalized frames since the last reset, even those trimmed from storage, so
 * frame numbers stay absolute. One scratch per slot carries builder state between passes. Methods
 * ending in Locked, and runPass, expect the mutex to be held; speaker locks are taken inside it,
 * never the other way round here.
 */
#include "Rivulet/diarization/timeline/DiarizerTimeline.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "Rivulet/diarization/timeline/DiarizerTimelineError.hpp"
#include "Rivulet/diarization/timeline/detail/SegmentBuilder.hpp"

namespace rivulet {
namespace {

// Marks a frame or slot with no stored value, which 0 could not do as it is a real probability. It
// compares unequal to itself, so callers need std::isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Lets validation run inside the initializer list, so a configuration that validate() throws on
// never becomes a timeline.
const DiarizerTimelineConfig& validated(const DiarizerTimelineConfig& config) {
  config.validate();
  return config;
}

}  // namespace

DiarizerTimeline::DiarizerTimeline(const DiarizerTimelineConfig& config)
    : config_(validated(config)), scratches_(static_cast<std::size_t>(config.numSpeakers)) {}

DiarizerTimeline::DiarizerTimeline(const std::vector<float>& finalizedPredictions,
                                   const std::vector<float>& tentativePredictions,
                                   const DiarizerTimelineConfig& config, bool isComplete)
    : DiarizerTimeline(config) {
  // The delegated constructor has already sized the scratches, so this is an ordinary rebuild;
  // with isComplete the tentative part is finalized at once.
  rebuild(finalizedPredictions, tentativePredictions, false, isComplete);
}

DiarizerTimeline::DiarizerTimeline(const Snapshot& snapshot, const DiarizerTimelineConfig& config)
    : DiarizerTimeline(config) {
  // Scratches are indexed by slot, so their number must match the new configuration. Both checks
  // come before anything is copied.
  if (static_cast<std::int64_t>(snapshot.scratches_.size()) != config.numSpeakers) {
    throw DiarizerTimelineError::invalidConfiguration(
        "the snapshot has " + std::to_string(snapshot.scratches_.size()) +
        " speaker slots, the configuration " + std::to_string(config.numSpeakers));
  }
  verifyCounts(snapshot.finalizedPredictions.size(), snapshot.tentativePredictions.size());
  platform::MutexLock lock(mutex_);
  finalized_ = snapshot.finalizedPredictions;
  tentative_ = snapshot.tentativePredictions;
  cursor_ = snapshot.numFinalizedFrames;
  scratches_ = snapshot.scratches_;
  // With segment storage off the speakers, names included, are not restored. Otherwise each
  // becomes a new record with a new id, independent of the timeline the snapshot came from.
  if (config_.storeSegments) {
    for (const auto& [slot, speaker] : snapshot.speakers) {
      speakers_[slot] = std::make_shared<DiarizerSpeaker>(speaker);
    }
  }
}

std::vector<float> DiarizerTimeline::finalizedPredictions() const {
  platform::MutexLock lock(mutex_);
  return finalized_;
}

std::vector<float> DiarizerTimeline::tentativePredictions() const {
  platform::MutexLock lock(mutex_);
  return tentative_;
}

std::int64_t DiarizerTimeline::numFinalizedFrames() const {
  platform::MutexLock lock(mutex_);
  return cursor_;
}

// The size is a whole number of frames because misaligned input is rejected before it is stored:
// 12 values for 4 speakers are 3 frames.
std::int64_t DiarizerTimeline::numTentativeFrames() const {
  platform::MutexLock lock(mutex_);
  return static_cast<std::int64_t>(tentative_.size()) / config_.numSpeakers;
}

// Starts from the cursor and not from the size of the stored predictions, which trimming may have
// made smaller.
std::int64_t DiarizerTimeline::numFrames() const {
  platform::MutexLock lock(mutex_);
  return cursor_ + static_cast<std::int64_t>(tentative_.size()) / config_.numSpeakers;
}

// The map is a copy but the records are shared: renaming a speaker obtained here renames it in the
// timeline.
DiarizerTimeline::SpeakerMap DiarizerTimeline::speakers() const {
  platform::MutexLock lock(mutex_);
  return speakers_;
}

bool DiarizerTimeline::hasSegments() const {
  platform::MutexLock lock(mutex_);
  for (const auto& [slot, speaker] : speakers_) {
    if (speaker->hasSegments()) return true;
  }
  return false;
}

// Takes no lock of its own, since the frame getter does; the same goes for the two durations
// below.
float DiarizerTimeline::finalizedDuration() const {
  return config_.frameDurationSeconds * static_cast<float>(numFinalizedFrames());
}

float DiarizerTimeline::tentativeDuration() const {
  return config_.frameDurationSeconds * static_cast<float>(numTentativeFrames());
}

float DiarizerTimeline::duration() const {
  return config_.frameDurationSeconds * static_cast<float>(numFrames());
}

void DiarizerTimeline::verifyCounts(std::size_t finalized, std::size_t tentative) const {
  const auto n = static_cast<std::size_t>(config_.numSpeakers);
  if (finalized % n != 0) {
    throw DiarizerTimelineError::misalignedFinalizedPredictions(static_cast<std::int64_t>(finalized),
                                                                config_.numSpeakers);
  }
  if (tentative % n != 0) {
    throw DiarizerTimelineError::misalignedTentativePredictions(static_cast<std::int64_t>(tentative),
                                                                config_.numSpeakers);
  }
}

DiarizerTimelineUpdate DiarizerTimeline::addPredictions(const std::vector<float>& finalizedPredictions,
                                                        const std::vector<float>& tentativePredictions) {
  verifyCounts(finalizedPredictions.size(), tentativePredictions.size());
  platform::MutexLock lock(mutex_);
  const auto n = static_cast<std::int64_t>(config_.numSpeakers);
  // The cursor is read under the same lock that adds the chunk, so the startFrame reported in the
  // update is where the frames really land.
  return addChunkLocked(DiarizerChunkResult{
      cursor_, finalizedPredictions, static_cast<std::int64_t>(finalizedPredictions.size()) / n,
      tentativePredictions, static_cast<std::int64_t>(tentativePredictions.size()) / n});
}

DiarizerTimelineUpdate DiarizerTimeline::addChunk(const DiarizerChunkResult& chunk) {
  platform::MutexLock lock(mutex_);
  return addChunkLocked(chunk);
}

// The pass starts at the current cursor, so callers must set the cursor before calling. Segments
// go to the output even when storage is off; the speaker records are then left alone.
void DiarizerTimeline::runPass(const std::vector<float>& predictions, bool finalized,
                               std::vector<DiarizerSegment>& out) {
  const detail::SegmentPass pass{cursor_, finalized, !finalized};
  SpeakerMap* speakers = &speakers_;  // the builder calls back while this holds the lock
  detail::buildSegments(config_, predictions, pass, scratches_, [&](DiarizerSegment segment) {
    if (config_.storeSegments) {
      auto& speaker = (*speakers)[segment.speakerIndex];
      // A slot gets its speaker, unnamed, when its first segment comes out, unless one was put
      // there before.
      if (!speaker) speaker = std::make_shared<DiarizerSpeaker>(segment.speakerIndex);
      speaker->append(segment);
    }
    // The move comes last because the append above still needs the segment.
    out.push_back(std::move(segment));
  });
}

// With the cursor at 100, a chunk of 6 finalized and 4 tentative frames runs the first pass from
// 100, moves the cursor to 106 and runs the second from 106. The cursor stays at 106, so the next
// chunk covers the tentative frames again. Alignment is checked first, so a rejected chunk changes
// nothing.
DiarizerTimelineUpdate DiarizerTimeline::addChunkLocked(const DiarizerChunkResult& chunk) {
  verifyCounts(chunk.finalizedPredictions.size(), chunk.tentativePredictions.size());
  // An absent limit stores every frame; a limit of 0 skips the copy, as trimming would drop it all
  // again.
  if (!config_.maxStoredFrames || *config_.maxStoredFrames > 0) {
    finalized_.insert(finalized_.end(), chunk.finalizedPredictions.begin(), chunk.finalizedPredictions.end());
    trimLocked();
  }
  tentative_ = chunk.tentativePredictions;
  // Old tentative segments must go before the passes append new ones, or the same speech would be
  // listed twice. The capacity is kept because the lists refill with each chunk.
  for (const auto& [slot, speaker] : speakers_) speaker->clearTentative(true);
  DiarizerTimelineUpdate update;
  update.chunkResult = chunk;
  runPass(chunk.finalizedPredictions, true, update.finalizedSegments);
  // The chunk's own count moves the cursor, so whoever fills a chunk must keep it equal to the
  // number of values divided by the number of speakers.
  cursor_ += chunk.finalizedFrameCount;
  runPass(chunk.tentativePredictions, false, update.tentativeSegments);
  return update;
}

void DiarizerTimeline::finalize() {
  platform::MutexLock lock(mutex_);
  finalizeLocked();
}

// Accepts the tentative part as it stands, without running the builder again. The cursor must
// advance before the tentative values are cleared, as their number gives the distance. With no
// tentative values left, a second call leaves predictions and cursor as they are.
void DiarizerTimeline::finalizeLocked() {
  finalized_.insert(finalized_.end(), tentative_.begin(), tentative_.end());
  cursor_ += static_cast<std::int64_t>(tentative_.size()) / config_.numSpeakers;
  tentative_.clear();
  for (const auto& [slot, speaker] : speakers_) speaker->finalize();
  trimLocked();
}

// Drops whole frames from the front: with a limit of 3 frames and 2 speakers, 10 stored values
// keep the last 6 and lose 4. The cursor does not move, and probability() allows for the missing
// front.
void DiarizerTimeline::trimLocked() {
  if (!config_.maxStoredFrames) return;
  const auto keep = static_cast<std::size_t>(*config_.maxStoredFrames * config_.numSpeakers);
  if (finalized_.size() > keep) {
    finalized_.erase(finalized_.begin(),
                     finalized_.begin() + static_cast<std::ptrdiff_t>(finalized_.size() - keep));
  }
}

void DiarizerTimeline::clearPredictionsLocked() {
  finalized_.clear();
  tentative_.clear();
  cursor_ = 0;
  // A fresh scratch for each slot, or a run still open in the old session would carry its start
  // frame into the new one.
  scratches_.assign(static_cast<std::size_t>(config_.numSpeakers), SegmentScratch{});
}

void DiarizerTimeline::resetLocked(bool keepingSpeakers) {
  clearPredictionsLocked();
  if (keepingSpeakers) {
    for (const auto& [slot, speaker] : speakers_) speaker->reset();
  } else {
    // Just the timeline's references go: a record that a caller still holds keeps its name and
    // segments.
    speakers_.clear();
  }
}

void DiarizerTimeline::reset(bool keepingSpeakers) {
  platform::MutexLock lock(mutex_);
  resetLocked(keepingSpeakers);
}

// The predicate runs under the timeline's lock, so it must not call the timeline, but it may query
// the speaker, whose segments are still there at that point. If it throws, the predictions are
// already cleared and the speakers before it already handled.
void DiarizerTimeline::resetKeepingSpeakersWhere(const std::function<bool(const DiarizerSpeaker&)>& keep) {
  platform::MutexLock lock(mutex_);
  clearPredictionsLocked();
  for (auto it = speakers_.begin(); it != speakers_.end();) {
    if (keep(*it->second)) {
      it->second->reset();
      ++it;
    } else {
      it = speakers_.erase(it);
    }
  }
}

// Checks alignment before the reset, so bad input leaves the old session whole. The returned
// update lists finalized and tentative segments apart even when isComplete has joined them in the
// timeline.
DiarizerTimelineUpdate DiarizerTimeline::rebuild(const std::vector<float>& finalizedPredictions,
                                                 const std::vector<float>& tentativePredictions,
                                                 bool keepingSpeakers, bool isComplete) {
  verifyCounts(finalizedPredictions.size(), tentativePredictions.size());
  platform::MutexLock lock(mutex_);
  resetLocked(keepingSpeakers);
  finalized_ = finalizedPredictions;
  tentative_ = tentativePredictions;
  const auto n = config_.numSpeakers;
  DiarizerTimelineUpdate update;
  update.chunkResult =
      DiarizerChunkResult{0, finalizedPredictions, static_cast<std::int64_t>(finalizedPredictions.size()) / n,
                          tentativePredictions, static_cast<std::int64_t>(tentativePredictions.size()) / n};
  runPass(finalizedPredictions, true, update.finalizedSegments);
  // The reset left the cursor at 0 for the first pass; the tentative pass must start where the
  // finalized frames end.
  cursor_ = update.chunkResult.finalizedFrameCount;
  runPass(tentativePredictions, false, update.tentativeSegments);
  if (isComplete) {
    finalizeLocked();
  } else {
    trimLocked();
  }
  return update;
}

// Everything is copied under one timeline lock, scratches included, so a rollback can resume a run
// that was still open.
DiarizerTimeline::Snapshot DiarizerTimeline::takeSnapshot() const {
  platform::MutexLock lock(mutex_);
  Snapshot snapshot;
  for (const auto& [slot, speaker] : speakers_) snapshot.speakers[slot] = speaker->takeSnapshot();
  snapshot.finalizedPredictions = finalized_;
  snapshot.tentativePredictions = tentative_;
  snapshot.numFinalizedFrames = cursor_;
  snapshot.scratches_ = scratches_;
  return snapshot;
}

// The slot count is not compared here, so the snapshot must come from a timeline with the same
// number of speakers. With keepingSpeakers, current names stay and a speaker added since the
// snapshot remains; without it, names revert and such a speaker is removed.
void DiarizerTimeline::rollback(const Snapshot& snapshot, bool keepingSpeakers) {
  platform::MutexLock lock(mutex_);
  finalized_ = snapshot.finalizedPredictions;
  tentative_ = snapshot.tentativePredictions;
  cursor_ = snapshot.numFinalizedFrames;
  scratches_ = snapshot.scratches_;
  for (auto it = speakers_.begin(); it != speakers_.end();) {
    const auto saved = snapshot.speakers.find(it->first);
    if (saved != snapshot.speakers.end()) {
      it->second->rollback(saved->second, keepingSpeakers);
      ++it;
    } else if (keepingSpeakers) {
      ++it;
    } else {
      it = speakers_.erase(it);
    }
  }
}

// Gives the lowest free slot: with 0 and 2 taken it is 1. Absent when all are taken.
std::optional<std::int64_t> DiarizerTimeline::freeSlotLocked() const {
  for (std::int64_t slot = 0; slot < config_.numSpeakers; ++slot) {
    if (!speakers_.contains(slot)) return slot;
  }
  return std::nullopt;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(const std::optional<std::string>& name,
                                                                 std::optional<std::int64_t> slot) {
  platform::MutexLock lock(mutex_);
  if (!slot) slot = freeSlotLocked();
  if (!slot || !slotInRange(*slot)) return nullptr;
  // Indexing inserts a null pointer for a new slot, which the test below tells from an existing
  // speaker. An existing one is renamed in place and keeps its id and segments; an absent name
  // clears the old one.
  auto& speaker = speakers_[*slot];
  if (speaker) {
    speaker->rename(name);
  } else {
    speaker = std::make_shared<DiarizerSpeaker>(*slot, name);
  }
  return speaker;
}

// Puts an existing record into a slot, replacing the one there. Returns null when no slot is free,
// the slot is out of range or the record is null, in each case before anything changes.
std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(
    const std::shared_ptr<DiarizerSpeaker>& speaker, std::optional<std::int64_t> slot,
    bool transferCurrentSegment) {
  platform::MutexLock lock(mutex_);
  if (!slot) slot = freeSlotLocked();
  if (!slot || !slotInRange(*slot) || !speaker) return nullptr;
  auto& scratch = scratches_[static_cast<std::size_t>(*slot)];
  const auto old = speakers_.find(*slot);
  // Without a transfer the open run is forgotten, so speech under way is not credited to the new
  // speaker from its old start.
  if (!transferCurrentSegment) {
    scratch = SegmentScratch{};
  } else if (scratch.speaking && old != speakers_.end() && old->second != speaker) {
    const std::int64_t runStart = scratch.startFrame;
    // Moves the old speaker's last segment only if it belongs to the open run: with a run from
    // frame 40, a segment starting at 42 moves and one starting at 30 stays.
    const auto moved =
        old->second->popLastIf([&](const DiarizerSegment& s) { return s.startFrame >= runStart; });
    if (moved) speaker->append(*moved);
  }
  speakers_[*slot] = speaker;
  speaker->reassign(*slot);
  return speaker;
}

// The scratch is cleared even when the slot has no speaker. If it is kept, the run goes on, and
// with storage on its next segment creates a new unnamed speaker in the slot.
std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::removeSpeaker(std::int64_t slot,
                                                                 bool clearCurrentSegment) {
  platform::MutexLock lock(mutex_);
  if (!slotInRange(slot)) return nullptr;
  if (clearCurrentSegment) scratches_[static_cast<std::size_t>(slot)] = SegmentScratch{};
  const auto it = speakers_.find(slot);
  if (it == speakers_.end()) return nullptr;
  // Takes a reference before the erase, which invalidates the iterator and may drop the last other
  // owner.
  auto removed = it->second;
  speakers_.erase(it);
  return removed;
}

// Frame numbers are absolute, counted back from the cursor at the end of the stored values. With 4
// speakers, cursor 100 and 200 values (frames 50 to 99), frame 60 gives (60 - 100) * 4 + 200 = 40,
// and slot 2 reads index 42. Frame 49 gives -4 and frame 100 gives 200, both outside.
float DiarizerTimeline::probability(std::int64_t speaker, std::int64_t frame) const {
  platform::MutexLock lock(mutex_);
  const auto stored = static_cast<std::int64_t>(finalized_.size());
  const std::int64_t at = (frame - cursor_) * config_.numSpeakers + stored;
  if (at < 0 || at >= stored || !slotInRange(speaker)) return kNaN;
  return finalized_[static_cast<std::size_t>(at + speaker)];
}

// The tentative values begin at the cursor: with 4 speakers and cursor 100, slot 1 of frame 102 is
// at index 9. After finalize() the list is empty and every query gives not-a-number.
float DiarizerTimeline::tentativeProbability(std::int64_t speaker, std::int64_t frame) const {
  platform::MutexLock lock(mutex_);
  const std::int64_t at = (frame - cursor_) * config_.numSpeakers;
  if (at < 0 || at >= static_cast<std::int64_t>(tentative_.size()) || !slotInRange(speaker)) return kNaN;
  return tentative_[static_cast<std::size_t>(at + speaker)];
}

}  // namespace rivulet
