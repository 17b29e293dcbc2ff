// Speaker enrollment: a known voice runs through the model's memory and the slot that spoke
// most takes the name; the timeline and mel stream are then cleared so the session starts at
// frame 0 with the voice remembered.
#include <map>
#include <set>

#include "Rivulet/core/DecimalText.hpp"
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/detail/SortformerMelStream.hpp"

namespace rivulet {
namespace {

std::string namePart(const std::optional<std::string>& name) {
  return name ? "named '" + *name + "'" : "(no name)";
}

// The slot with the most speech frames; the lowest slot wins a tie. Absent without speech.
std::optional<std::int64_t> loudestSlot(const std::vector<DiarizerTimelineUpdate>& updates) {
  // The map iterates in ascending slot order, which is what makes the strict comparison below
  // settle ties: with 40 frames each for slots 1 and 3, slot 1 is met first and slot 3 does not
  // displace it.
  std::map<std::int64_t, std::int64_t> frames;
  for (const auto& update : updates) {
    for (const auto& segment : update.finalizedSegments) frames[segment.speakerIndex] += segment.length();
  }
  // Needs at least one update; enrollLocked checks for an empty list before it calls here.
  // Finalized segments are summed over the whole run, tentative ones are taken from the last
  // update alone.
  for (const auto& segment : updates.back().tentativeSegments)
    frames[segment.speakerIndex] += segment.length();
  std::optional<std::int64_t> best;
  // Starting at zero means a slot whose segments add up to no frames is never chosen.
  std::int64_t most = 0;
  for (const auto& [slot, count] : frames) {
    if (count > most) {
      most = count;
      best = slot;
    }
  }
  return best;
}

}  // namespace

std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollSpeaker(std::span<const float> samples,
                                                                   std::optional<double> sourceSampleRate,
                                                                   const std::optional<std::string>& name,
                                                                   bool overwritingAssignedSpeakerName,
                                                                   std::stop_token stop) {
  // Checked before the lock and the model check, so empty input gives null and a warning whether
  // or not a model is loaded.
  if (samples.empty()) {
    logger_.warning("Failed to enroll speaker " + namePart(name) + " because no speech detected");
    return nullptr;
  }
  // Conversion works on the caller's samples alone and runs before the lock is taken, so it does
  // not hold up other users of the diarizer.
  const auto normalized = normalize(samples, sourceSampleRate);
  platform::MutexLock lock(mutex_);
  return enrollLocked(normalized, name, overwritingAssignedSpeakerName, stop);
}

// The caller holds mutex_. Null means not enrolled, with the reason logged; errors from processing
// are rethrown once the memory and the timeline are put back.
std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollLocked(std::span<const float> samples,
                                                                  const std::optional<std::string>& name,
                                                                  bool overwriting,
                                                                  const std::stop_token& stop) {
  requireModelLocked();
  if (timeline_->hasSegments()) {
    logger_.warning("Trying to enroll a speaker while timeline has segments; timeline will be reset");
  }
  timeline_->reset(true);
  // Slots that had a speaker before the run. The run may add others to the timeline, and the reset
  // at the end drops whatever is not in this set.
  std::set<std::int64_t> kept;
  for (const auto& [slot, speaker] : timeline_->speakers()) kept.insert(slot);
  // Taken after the reset, so a rollback returns to the cleared timeline and not to the segments
  // it held when enrollment was called.
  const auto before = timeline_->takeSnapshot();
  // state_ is copied but not cleared: the new voice runs on top of those enrolled earlier, and the
  // copy undoes the run if it fails.
  const SortformerStreamingState savedState = state_;

  std::shared_ptr<DiarizerSpeaker> enrolled;
  try {
    // Audio still waiting in the stream from earlier calls would otherwise run ahead of the
    // enrollment samples.
    mel_->reset();
    chunkIndex_ = 0;
    mel_->append(samples);
    mel_->flushTail();
    std::vector<DiarizerTimelineUpdate> updates;
    while (auto update = processLocked(stop)) updates.push_back(std::move(*update));
    // For example, with frames of 0.08 s, a chunkLen of 6 and a right context of 7, the message
    // asks for 13 * 0.08 = 1.04 seconds.
    if (updates.empty()) {
      const float minimum =
          config_.frameDurationSeconds() * static_cast<float>(config_.chunkLen + config_.chunkRightContext);
      logger_.warning("Failed to enroll speaker " + namePart(name) + ": not enough audio was provided. " +
                      "Please provide at least " + fixedDecimals(minimum, 2) + " seconds of speech.");
    } else if (const auto slot = loudestSlot(updates); !slot) {
      logger_.warning("Failed to enroll speaker " + namePart(name) + " because no speech detected");
    } else {
      // A local copy of the map, so the iterator found in it stays valid while the timeline's own
      // speakers change below.
      const auto speakers = timeline_->speakers();
      const auto existing = speakers.find(*slot);
      // A slot can be present without a name; it is then treated like a free one and goes on to
      // the upsert.
      const auto oldName = existing != speakers.end() ? existing->second->name() : std::nullopt;
      if (oldName && !name) {
        // Without a name there is nothing to write: the slot keeps the one it has.
        enrolled = existing->second;
      } else if (oldName && !overwriting) {
        logger_.warning("Failed to enroll speaker " + namePart(name) +
                        ": diarizer matched existing speaker '" + *oldName + "' at index " +
                        std::to_string(*slot) + " and overwritingAssignedSpeakerName=false");
      } else {
        if (oldName) {
          logger_.warning("Newly-enrolled speaker " + namePart(name) + " will overwrite the old one named " +
                          *oldName + " at index " + std::to_string(*slot));
        }
        enrolled = timeline_->upsertSpeaker(name, *slot);
      }
      // The chosen slot may be new, and without this the reset below would remove the speaker just
      // enrolled.
      if (enrolled) kept.insert(*slot);
    }
    timeline_->resetKeepingSpeakersWhere(
        [&](const DiarizerSpeaker& speaker) { return kept.contains(speaker.index()); });
    if (enrolled) {
      logger_.info("Enrolled speaker " + namePart(name) + " with " + std::to_string(samples.size()) +
                   " samples (" +
                   fixedDecimals(static_cast<double>(samples.size()) / SortformerConfig::sampleRate, 1) +
                   "s), spkcache=" + std::to_string(state_.spkcacheLength) +
                   ", fifo=" + std::to_string(state_.fifoLength));
    } else {
      state_ = savedState;  // a voice that was not enrolled leaves no trace in the model's memory
    }
  } catch (...) {
    state_ = savedState;
    timeline_->rollback(before, false);
    endEnrollmentLocked();
    throw;
  }
  endEnrollmentLocked();
  return enrolled;
}

// Every outcome, an error included, ends with a fresh mel stream and counters.
void SortformerDiarizer::endEnrollmentLocked() {
  mel_->reset();
  chunkIndex_ = 0;
  numFramesProcessed_ = 0;
}

}  // namespace rivulet
