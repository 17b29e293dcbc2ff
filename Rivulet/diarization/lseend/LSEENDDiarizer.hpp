// The LS-EEND streaming diarizer: audio in pieces becomes normalised log-mel chunks (its
// feature provider), each chunk runs through the model with its recurrent state, and every
// kept output frame goes to the timeline as final (the model has no tentative tail). The
// first convDelay frames of a stream are warm-up and never kept.
//
// Thread-compatible: one caller drives a stream at a time; the model and the feature
// provider guard themselves, and the timeline may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/lseend/LSEENDFeatureProvider.hpp"
#include "Rivulet/diarization/lseend/LSEENDModel.hpp"
#include "Rivulet/diarization/timeline/Diarizer.hpp"

namespace rivulet {

class LSEENDDiarizer final : public Diarizer {
 public:
  // The timeline's slot count and frame length follow the model once one is attached.
  explicit LSEENDDiarizer(
      const DiarizerTimelineConfig& timelineConfig = DiarizerTimelineConfig::defaults(4, 0.1f));

  // Attaches a model with a new feature provider and a new timeline (speakers dropped).
  void initialize(std::shared_ptr<LSEENDModel> model);

  bool isAvailable() const override { return model_ != nullptr; }
  std::int64_t numFramesProcessed() const override { return timeline_->numFinalizedFrames(); }
  std::optional<int> targetSampleRate() const override;
  std::optional<double> modelFrameHz() const override;
  std::optional<std::int64_t> numSpeakers() const override;
  std::shared_ptr<DiarizerTimeline> timeline() const override { return timeline_; }

  // Empty input does nothing; otherwise throws LSEENDError (notInitialized) without a model.
  void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
  // Runs every ready chunk into one timeline update. When a prediction fails, the frames
  // before it reach the timeline and the failed chunk's frames as not-a-number, so later
  // frames keep their times; then the error passes on.
  std::optional<DiarizerTimelineUpdate> process() override;
  std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                std::optional<double> sourceSampleRate) override;
  std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                    std::optional<double> sourceSampleRate,
                                                    std::optional<bool> keepingEnrolledSpeakers,
                                                    bool finalizeOnCompletion,
                                                    const ProgressCallback& progress) override;
  // The file read, converted and run a block at a time, so any length will do; the same
  // timeline as its samples given whole. Progress counts over the file.
  std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                    std::optional<bool> keepingEnrolledSpeakers,
                                                    bool finalizeOnCompletion,
                                                    const ProgressCallback& progress) override;
  void reset() override;
  void cleanup() override;
  // On any outcome but success, errors included, the provider, the timeline and the frame
  // count are as before the call.
  std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                 std::optional<double> sourceSampleRate,
                                                 const std::optional<std::string>& name,
                                                 bool overwritingAssignedSpeakerName) override;
  std::optional<DiarizerTimelineUpdate> finalizeSession() override;

 private:
  std::optional<DiarizerTimelineUpdate> flush(bool recordFrames, const ProgressCallback& progress);
  void require() const;
  std::shared_ptr<DiarizerTimeline> completeFromProvider(std::optional<bool> keepingEnrolledSpeakers,
                                                         bool finalizeOnCompletion,
                                                         const ProgressCallback& progress,
                                                         const std::function<void()>& intake);

  DiarizerTimelineConfig timelineConfig_;
  std::shared_ptr<LSEENDModel> model_;
  std::unique_ptr<LSEENDFeatureProvider> provider_;
  std::shared_ptr<DiarizerTimeline> timeline_;
  std::int64_t framesFedToModel_ = 0;
  bool finalized_ = false;
  AppLogger logger_{"LSEENDDiarizer"};
};

}  // namespace rivulet
