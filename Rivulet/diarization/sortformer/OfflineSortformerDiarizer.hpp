// Diarizes a complete recording with the offline Sortformer model: the recording is scaled
// by its largest sample as the publisher's full-context forward scales it, and the log-mel
// spectrogram of the whole recording is cut into overlapping windows of 3072 frames, each window's four
// slots are matched to the recording's slots over the overlap (SortformerSpeakerStitcher),
// overlapping frames are averaged, and the merged probabilities become a finished timeline.
// Nothing is kept between recordings.
//
// Thread-safe: one lock guards the models and serializes processing; loading runs outside it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerConfig.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerModels.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimeline.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineConfig.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {

class OfflineSortformerDiarizer {
 public:
  // Without a timeline configuration: four slots of 80 ms, thresholds 0.5, no pads or
  // minimum lengths. Throws DiarizerTimelineError (invalidConfiguration) for a timeline
  // configuration that is unusable or has another slot count than the model's four.
  explicit OfflineSortformerDiarizer(
      const OfflineSortformerConfig& config = OfflineSortformerConfig::offlineV2_1(),
      const std::optional<DiarizerTimelineConfig>& timelineConfig = std::nullopt);
  OfflineSortformerDiarizer(const OfflineSortformerDiarizer&) = delete;
  OfflineSortformerDiarizer& operator=(const OfflineSortformerDiarizer&) = delete;

  const OfflineSortformerConfig& config() const { return config_; }
  const DiarizerTimelineConfig& timelineConfig() const { return timelineConfig_; }
  bool isAvailable() const;

  // Each loads outside the lock and then replaces the models; a failed load leaves the
  // earlier models in place. Loading errors pass through (see OfflineSortformerModels).
  void initialize(const std::filesystem::path& modelPath, platform::ComputeUnits computeUnits);
  void initializeFromHuggingFace(platform::ComputeUnits computeUnits,
                                 const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
  void initialize(std::shared_ptr<OfflineSortformerModels> models);

  // A new, finalized timeline of the recording. Throws SortformerError (notInitialized)
  // without models, even for empty input; resampling, model and timeline errors pass
  // through and nothing is returned.
  std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                    std::optional<double> sourceSampleRate = std::nullopt);
  // Reads and converts the file first (AudioConverterError on failure), outside the lock.
  std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile);

 private:
  std::shared_ptr<DiarizerTimeline> processLocked(std::span<const float> samples) QUEDRA_REQUIRES(mutex_);

  const AppLogger logger_{"OfflineSortformerDiarizer"};
  const OfflineSortformerConfig config_;
  const DiarizerTimelineConfig timelineConfig_;
  mutable platform::Mutex mutex_;
  AudioMelSpectrogram melSpectrogram_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<OfflineSortformerModels> models_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
