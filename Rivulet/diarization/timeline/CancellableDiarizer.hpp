// A diarizer whose model-running operations also take a stop token, checked before each
// chunk: a stopped operation throws CancellationError as it does any error. The forms
// without a token are those with one that is never stopped, so a diarizer writes each
// operation once.
#pragma once

#include <stop_token>

#include "Rivulet/diarization/timeline/Diarizer.hpp"

namespace rivulet {

// Turns each tokenless model-running operation of the base into a one-line forward to an overload
// that takes a std::stop_token last. The forwards are final, so a subclass implements just the
// pure virtual token forms, and a call through a Diarizer reference reaches the same code as a
// cancellable one. Arguments pass through unchanged and results and exceptions come back as they
// are; no state is held here. Operations that are not forwarded, such as addAudio, reset and
// cleanup, stay pure virtual from the base for the subclass to supply.
class CancellableDiarizer : public Diarizer {
 public:
  // A default-built token has no stop state, so its stop_requested() is false for good and an
  // implementation needs no separate branch for callers that cannot cancel.
  std::optional<DiarizerTimelineUpdate> process() final { return process(std::stop_token()); }
  std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                std::optional<double> sourceSampleRate) final {
    return process(samples, sourceSampleRate, std::stop_token());
  }
  std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                    std::optional<double> sourceSampleRate,
                                                    std::optional<bool> keepingEnrolledSpeakers,
                                                    bool finalizeOnCompletion,
                                                    const ProgressCallback& progress) final {
    // The sixth argument is what selects the token overload; without it this call would resolve to
    // this same function and recurse without end.
    return processComplete(samples, sourceSampleRate, keepingEnrolledSpeakers, finalizeOnCompletion, progress,
                           std::stop_token());
  }
  std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                    std::optional<bool> keepingEnrolledSpeakers,
                                                    bool finalizeOnCompletion,
                                                    const ProgressCallback& progress) final {
    // This call has five arguments, as the tokenless samples overload does. The types tell them
    // apart: a stop_token does not convert to a ProgressCallback, so the path overload with a
    // token is chosen.
    return processComplete(audioFile, keepingEnrolledSpeakers, finalizeOnCompletion, progress,
                           std::stop_token());
  }
  std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                 std::optional<double> sourceSampleRate,
                                                 const std::optional<std::string>& name,
                                                 bool overwritingAssignedSpeakerName) final {
    return enrollSpeaker(samples, sourceSampleRate, name, overwritingAssignedSpeakerName, std::stop_token());
  }
  std::optional<DiarizerTimelineUpdate> finalizeSession() final { return finalizeSession(std::stop_token()); }

  // A subclass that overrides any process overload hides the other process names inherited from
  // here. Calls made on the subclass type then need a using-declaration to see the tokenless
  // forms; calls through a base reference are not affected. The same holds for processComplete,
  // enrollSpeaker and finalizeSession.
  virtual std::optional<DiarizerTimelineUpdate> process(std::stop_token stop) = 0;
  virtual std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                        std::optional<double> sourceSampleRate,
                                                        std::stop_token stop) = 0;
  virtual std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                            std::optional<double> sourceSampleRate,
                                                            std::optional<bool> keepingEnrolledSpeakers,
                                                            bool finalizeOnCompletion,
                                                            const ProgressCallback& progress,
                                                            std::stop_token stop) = 0;
  virtual std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                            std::optional<bool> keepingEnrolledSpeakers,
                                                            bool finalizeOnCompletion,
                                                            const ProgressCallback& progress,
                                                            std::stop_token stop) = 0;
  virtual std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                         std::optional<double> sourceSampleRate,
                                                         const std::optional<std::string>& name,
                                                         bool overwritingAssignedSpeakerName,
                                                         std::stop_token stop) = 0;
  virtual std::optional<DiarizerTimelineUpdate> finalizeSession(std::stop_token stop) = 0;
};

}  // namespace rivulet
