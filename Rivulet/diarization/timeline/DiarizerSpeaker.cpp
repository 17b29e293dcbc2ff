/*
 * Keeps a speaker's name, slot and two segment lists behind one mutex, with getters that return
 * copies, so a caller's result does not change when the timeline goes on. New segments go to the
 * back of a list and the pop operations take from the back, so list order is the order of
 * appending and nothing here sorts. Tentative segments count as later than finalized ones wherever
 * a last segment is wanted. Helpers that work on a bare list, or end in Locked, take no lock and
 * rely on their caller for it.
 */
#include "Rivulet/diarization/timeline/DiarizerSpeaker.hpp"

#include <utility>

namespace rivulet {
namespace {

// A plain sum: segments that overlap count twice. It works in float seconds, while the frame count
// below stays exact in integers.
float durationOf(const std::vector<DiarizerSegment>& segments) {
  float total = 0;
  for (const auto& segment : segments) total += segment.duration();
  return total;
}

std::int64_t framesOf(const std::vector<DiarizerSegment>& segments) {
  std::int64_t total = 0;
  for (const auto& segment : segments) total += segment.length();
  return total;
}

// Copies the segment out before pop_back destroys it; an empty list gives an absent result, since
// back() on it would be undefined.
std::optional<DiarizerSegment> popBack(std::vector<DiarizerSegment>& segments) {
  if (segments.empty()) return std::nullopt;
  DiarizerSegment last = segments.back();
  segments.pop_back();
  return last;
}

}  // namespace

DiarizerSpeaker::DiarizerSpeaker(std::int64_t index, std::optional<std::string> name, platform::Uuid id)
    : id_(id), name_(std::move(name)), index_(index) {}

// The segments are copied with their own ids; just the record's id is new, so the copy can live
// beside the speaker it was taken from.
DiarizerSpeaker::DiarizerSpeaker(const Snapshot& snapshot)
    : id_(platform::Uuid::random()),
      name_(snapshot.name),
      index_(snapshot.index),
      finalized_(snapshot.finalizedSegments),
      tentative_(snapshot.tentativeSegments) {}

std::optional<std::string> DiarizerSpeaker::name() const {
  platform::MutexLock lock(mutex_);
  return name_;
}

std::int64_t DiarizerSpeaker::index() const {
  platform::MutexLock lock(mutex_);
  return index_;
}

// Tests for an absent name, not an empty one: a name set to an empty string is returned as it is.
std::string DiarizerSpeaker::description() const {
  platform::MutexLock lock(mutex_);
  return name_ ? *name_ : "Speaker " + std::to_string(index_);
}

std::vector<DiarizerSegment> DiarizerSpeaker::finalizedSegments() const {
  platform::MutexLock lock(mutex_);
  return finalized_;
}

std::vector<DiarizerSegment> DiarizerSpeaker::tentativeSegments() const {
  platform::MutexLock lock(mutex_);
  return tentative_;
}

void DiarizerSpeaker::setFinalizedSegments(std::vector<DiarizerSegment> segments) {
  platform::MutexLock lock(mutex_);
  finalized_ = std::move(segments);
}

void DiarizerSpeaker::setTentativeSegments(std::vector<DiarizerSegment> segments) {
  platform::MutexLock lock(mutex_);
  tentative_ = std::move(segments);
}

bool DiarizerSpeaker::hasSegments() const {
  platform::MutexLock lock(mutex_);
  return !finalized_.empty() || !tentative_.empty();
}

std::size_t DiarizerSpeaker::segmentCount() const {
  platform::MutexLock lock(mutex_);
  return finalized_.size() + tentative_.size();
}

std::size_t DiarizerSpeaker::finalizedSegmentCount() const {
  platform::MutexLock lock(mutex_);
  return finalized_.size();
}

std::size_t DiarizerSpeaker::tentativeSegmentCount() const {
  platform::MutexLock lock(mutex_);
  return tentative_.size();
}

// Chooses by list, not by comparing frames. The popping forms that take no list repeat this same
// choice, so the three must change together.
std::optional<DiarizerSegment> DiarizerSpeaker::lastSegmentLocked() const {
  if (!tentative_.empty()) return tentative_.back();
  if (!finalized_.empty()) return finalized_.back();
  return std::nullopt;
}

std::optional<DiarizerSegment> DiarizerSpeaker::lastSegment() const {
  platform::MutexLock lock(mutex_);
  return lastSegmentLocked();
}

// Both lists are summed under one lock, so a finalize() on another thread cannot make a segment
// count twice or drop out.
float DiarizerSpeaker::speechDuration() const {
  platform::MutexLock lock(mutex_);
  return durationOf(finalized_) + durationOf(tentative_);
}

float DiarizerSpeaker::finalizedSpeechDuration() const {
  platform::MutexLock lock(mutex_);
  return durationOf(finalized_);
}

float DiarizerSpeaker::tentativeSpeechDuration() const {
  platform::MutexLock lock(mutex_);
  return durationOf(tentative_);
}

std::int64_t DiarizerSpeaker::numSpeechFrames() const {
  platform::MutexLock lock(mutex_);
  return framesOf(finalized_) + framesOf(tentative_);
}

std::int64_t DiarizerSpeaker::numFinalizedSpeechFrames() const {
  platform::MutexLock lock(mutex_);
  return framesOf(finalized_);
}

std::int64_t DiarizerSpeaker::numTentativeSpeechFrames() const {
  platform::MutexLock lock(mutex_);
  return framesOf(tentative_);
}

void DiarizerSpeaker::rename(std::optional<std::string> name) {
  platform::MutexLock lock(mutex_);
  name_ = std::move(name);
}

void DiarizerSpeaker::reassign(std::int64_t slot) {
  platform::MutexLock lock(mutex_);
  index_ = slot;
}

void DiarizerSpeaker::finalize() {
  platform::MutexLock lock(mutex_);
  finalized_.insert(finalized_.end(), tentative_.begin(), tentative_.end());
  tentative_.clear();
}

void DiarizerSpeaker::reset() {
  platform::MutexLock lock(mutex_);
  finalized_.clear();
  tentative_.clear();
}

// Puts back slot and segments in place, so holders of the record see the old state under the same
// id. With keepingName, a name given after the snapshot survives.
void DiarizerSpeaker::rollback(const Snapshot& snapshot, bool keepingName) {
  platform::MutexLock lock(mutex_);
  index_ = snapshot.index;
  finalized_ = snapshot.finalizedSegments;
  tentative_ = snapshot.tentativeSegments;
  if (!keepingName) name_ = snapshot.name;
}

DiarizerSpeaker::Snapshot DiarizerSpeaker::takeSnapshot() const {
  platform::MutexLock lock(mutex_);
  return Snapshot{name_, index_, finalized_, tentative_};
}

void DiarizerSpeaker::clearTentative(bool keepingCapacity) {
  platform::MutexLock lock(mutex_);
  if (keepingCapacity) {
    tentative_.clear();
  } else {
    // Swapping with an empty temporary releases the storage, which clear() would keep for the next
    // tentative pass.
    std::vector<DiarizerSegment>().swap(tentative_);
  }
}

void DiarizerSpeaker::appendTentative(const DiarizerSegment& segment) {
  platform::MutexLock lock(mutex_);
  tentative_.push_back(segment);
}

void DiarizerSpeaker::appendFinalized(const DiarizerSegment& segment) {
  platform::MutexLock lock(mutex_);
  finalized_.push_back(segment);
}

// Because finalize() leaves flags alone, a segment popped from the finalized list after it may
// still carry a false flag and would go to the tentative list here.
void DiarizerSpeaker::append(const DiarizerSegment& segment) {
  platform::MutexLock lock(mutex_);
  (segment.isFinalized ? finalized_ : tentative_).push_back(segment);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastTentative() {
  platform::MutexLock lock(mutex_);
  return popBack(tentative_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastFinalized() {
  platform::MutexLock lock(mutex_);
  return popBack(finalized_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLast(bool fromFinalized) {
  platform::MutexLock lock(mutex_);
  return popBack(fromFinalized ? finalized_ : tentative_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLast() {
  platform::MutexLock lock(mutex_);
  return popBack(tentative_.empty() ? finalized_ : tentative_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastIf(
    const std::function<bool(const DiarizerSegment&)>& predicate) {
  platform::MutexLock lock(mutex_);
  // The predicate sees a copy, and the lock is held from this look to the pop below, so the
  // segment tested is the one removed.
  const auto last = lastSegmentLocked();
  if (!last || !predicate(*last)) return std::nullopt;
  return popBack(tentative_.empty() ? finalized_ : tentative_);
}

}  // namespace rivulet
