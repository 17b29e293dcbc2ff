// What a caller drives either streaming diarizer through: feed audio in pieces and process
// it into timeline updates, or diarize a whole recording; enroll a named speaker from a
// sample of their voice; finalize, reset and release. Building a diarizer and loading its
// models are the diarizer's own business.
//
// Operations that run the model throw the diarizer's own error (not initialized) before its
// models are loaded; timeline, resampling and file errors pass through unchanged. The
// timeline may be read from any thread while the diarizer works.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Rivulet/diarization/timeline/DiarizerSpeaker.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimeline.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineUpdate.hpp"

namespace rivulet {

class Diarizer {
 public:
  // (samples processed so far, samples to process, chunks processed), after every chunk.
  using ProgressCallback = std::function<void(std::int64_t, std::int64_t, std::int64_t)>;

  virtual ~Diarizer() = default;

  virtual bool isAvailable() const = 0;
  // Model output frames processed in this session.
  virtual std::int64_t numFramesProcessed() const = 0;
  // Absent until a model is loaded.
  virtual std::optional<int> targetSampleRate() const = 0;
  virtual std::optional<double> modelFrameHz() const = 0;
  virtual std::optional<std::int64_t> numSpeakers() const = 0;
  virtual std::shared_ptr<DiarizerTimeline> timeline() const = 0;

  // Appends mono samples; an absent rate (or the model's) means they need no resampling.
  virtual void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) = 0;
  // Runs the model over every complete chunk buffered; absent when no frame came out.
  virtual std::optional<DiarizerTimelineUpdate> process() = 0;
  virtual std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                        std::optional<double> sourceSampleRate) = 0;
  // Diarizes a whole recording from a clean session. keepingEnrolledSpeakers absent: the
  // speakers stay only when nothing was diarized yet (so an enrollment just before survives).
  virtual std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                            std::optional<double> sourceSampleRate,
                                                            std::optional<bool> keepingEnrolledSpeakers,
                                                            bool finalizeOnCompletion,
                                                            const ProgressCallback& progress) = 0;
  virtual std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                            std::optional<bool> keepingEnrolledSpeakers,
                                                            bool finalizeOnCompletion,
                                                            const ProgressCallback& progress) = 0;
  // Clears buffered audio, streaming state, counters and the timeline (speakers too); the
  // models stay.
  virtual void reset() = 0;
  // Releases the models; isAvailable() becomes false.
  virtual void cleanup() = 0;
  // Learns which slot the voice belongs to and names it. Absent when there is no speech or
  // the slot has a name that may not be overwritten; the session is then as before the call.
  virtual std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                         std::optional<double> sourceSampleRate,
                                                         const std::optional<std::string>& name,
                                                         bool overwritingAssignedSpeakerName) = 0;
  // Flushes the rest of the input (the tail padded as the model needs), finalizes the
  // timeline and returns the last update; a second call before reset() returns absent.
  virtual std::optional<DiarizerTimelineUpdate> finalizeSession() = 0;
};

}  // namespace rivulet
