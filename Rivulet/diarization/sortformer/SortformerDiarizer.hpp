// The streaming Sortformer diarizer: which of up to four speakers talks in every 80 ms frame
// of audio arriving in pieces. It turns 16 kHz samples incrementally into log-mel frames,
// cuts them into chunks with left and right context, runs the model on each chunk with the
// speaker cache and FIFO of its streaming state, advances that state and hands the confirmed
// and tentative probabilities to its timeline. Whole-input processing and speaker enrollment
// run on the same machinery.
//
// Thread-safe: one lock guards every operation, model inference included; calls from several
// threads run one after another. Lock order: this lock, then the timeline's. A progress
// callback runs under the lock and must not call back into the diarizer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/sortformer/SortformerMainModel.hpp"
#include "Rivulet/diarization/sortformer/SortformerStateUpdater.hpp"
#include "Rivulet/diarization/sortformer/SortformerStreamingState.hpp"
#include "Rivulet/diarization/timeline/CancellableDiarizer.hpp"
#include "Rivulet/models/SortformerConfig.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {
namespace detail {
class SortformerMelStream;
}

class SortformerDiarizer final : public CancellableDiarizer {
 public:
  // The timeline takes the model's slot count and frame length whatever the given
  // configuration says, so predictions always fit it. Throws DiarizerTimelineError for a
  // timeline configuration it cannot use.
  explicit SortformerDiarizer(
      const SortformerConfig& config = SortformerConfig::defaultPreset(),
      const DiarizerTimelineConfig& timelineConfig = DiarizerTimelineConfig::sortformerDefault());
  ~SortformerDiarizer() override;
  SortformerDiarizer(const SortformerDiarizer&) = delete;
  SortformerDiarizer& operator=(const SortformerDiarizer&) = delete;

  // Installs a loaded model and starts a fresh session. A model exported with other
  // streaming sizes is logged as an error and still used.
  void initialize(std::shared_ptr<SortformerMainModel> model);
  // Loads the compiled model folder (with the models' recommended compute units when none
  // are given) without holding the lock, so the diarizer stays readable meanwhile, then
  // installs it as above. A failed load (platform::ModelError) leaves the diarizer as it was.
  void initialize(const std::filesystem::path& mainModelPath,
                  std::optional<platform::ComputeUnits> computeUnits = std::nullopt);

  const SortformerConfig& config() const { return config_; }
  SortformerStreamingState state() const;

  bool isAvailable() const override;
  std::int64_t numFramesProcessed() const override;
  std::optional<int> targetSampleRate() const override { return SortformerConfig::sampleRate; }
  std::optional<double> modelFrameHz() const override {
    return 1.0 / static_cast<double>(config_.frameDurationSeconds());
  }
  std::optional<std::int64_t> numSpeakers() const override { return SortformerConfig::numSpeakers; }
  std::shared_ptr<DiarizerTimeline> timeline() const override;

  // Audio after finalizeSession() is refused (logged once) until reset(). Needs no model.
  // Throws AudioConverterError for a failed resampling.
  void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
  void reset() override;
  void cleanup() override;

  // Each operation without a stop token runs its form below with one never stopped. Once
  // `stop` is requested they stop before the next chunk: a stopped process() or
  // finalizeSession() keeps the chunks already run in the timeline and offers the rest to the
  // next call; a stopped whole-input run leaves the timeline as its start left it, never a
  // part of the recording; a stopped enrollment is rolled back.
  using CancellableDiarizer::enrollSpeaker;
  using CancellableDiarizer::finalizeSession;
  using CancellableDiarizer::process;
  using CancellableDiarizer::processComplete;

  // Throws SortformerError (notInitialized) without a model; model, state and timeline
  // errors pass through. Predictions of the chunks run before a failure reach the timeline,
  // and the failed chunk is offered again by the next call.
  std::optional<DiarizerTimelineUpdate> process(std::stop_token stop) override;
  std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                std::optional<double> sourceSampleRate,
                                                std::stop_token stop) override;
  std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                    std::optional<double> sourceSampleRate,
                                                    std::optional<bool> keepingEnrolledSpeakers,
                                                    bool finalizeOnCompletion,
                                                    const ProgressCallback& progress,
                                                    std::stop_token stop) override;
  std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                    std::optional<bool> keepingEnrolledSpeakers,
                                                    bool finalizeOnCompletion,
                                                    const ProgressCallback& progress,
                                                    std::stop_token stop) override;
  // Runs the sample through the model's memory and names the slot that spoke most. On any
  // outcome but success (no speech, too short, a name that may not be overwritten, an error)
  // the streaming state is as before the call; the timeline is left without segments.
  std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                 std::optional<double> sourceSampleRate,
                                                 const std::optional<std::string>& name,
                                                 bool overwritingAssignedSpeakerName,
                                                 std::stop_token stop) override;
  // Runs the tail of the stream in chunks with the right context it has left, so every
  // received frame is diarized (as the model's publisher runs the end of a recording), then
  // finalizes the timeline.
  std::optional<DiarizerTimelineUpdate> finalizeSession(std::stop_token stop) override;

 private:
  struct Collected {
    std::vector<float> finalized;
    std::vector<float> tentative;
    bool ranChunk = false;
  };

  std::vector<float> normalize(std::span<const float> samples, std::optional<double> sourceSampleRate) const;
  void intakeLocked(std::span<const float> samples) QUEDRA_REQUIRES(mutex_);
  void requireModelLocked() const QUEDRA_REQUIRES(mutex_);
  // Runs every ready chunk. A failing chunk stays in the mel stream, and the chunks run
  // before it reach the timeline before the error passes on.
  Collected runChunksLocked(const std::stop_token& stop) QUEDRA_REQUIRES(mutex_);
  std::vector<float> runChunk(std::span<const float> mel, int melLength, int leftContext, int rightContext,
                              std::vector<float>& tentative, const std::stop_token& stop)
      QUEDRA_REQUIRES(mutex_);
  std::optional<DiarizerTimelineUpdate> processLocked(const std::stop_token& stop) QUEDRA_REQUIRES(mutex_);
  std::optional<DiarizerTimelineUpdate> commitLocked(Collected& collected) QUEDRA_REQUIRES(mutex_);
  std::shared_ptr<DiarizerTimeline> processCompleteLocked(
      std::span<const float> samples, std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
      const ProgressCallback& progress, const std::stop_token& stop) QUEDRA_REQUIRES(mutex_);
  std::shared_ptr<DiarizerSpeaker> enrollLocked(std::span<const float> samples,
                                                const std::optional<std::string>& name, bool overwriting,
                                                const std::stop_token& stop) QUEDRA_REQUIRES(mutex_);
  void endEnrollmentLocked() QUEDRA_REQUIRES(mutex_);
  void resetBuffersLocked(bool keepingSpeakers) QUEDRA_REQUIRES(mutex_);
  void validateConfigMatch(const SortformerMainModel& model) const;
  // The model, a fresh streaming state and empty buffers.
  void installLocked(std::shared_ptr<SortformerMainModel> model) QUEDRA_REQUIRES(mutex_);
  // Model frames of the audio received since the mel stream's reset.
  std::int64_t audioModelFramesLocked() const QUEDRA_REQUIRES(mutex_);

  const SortformerConfig config_;
  const AppLogger logger_{"SortformerDiarizerPipeline"};
  const SortformerStateUpdater updater_;
  mutable platform::Mutex mutex_;
  std::shared_ptr<DiarizerTimeline> timeline_ QUEDRA_GUARDED_BY(mutex_);
  SortformerStreamingState state_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<SortformerMainModel> model_ QUEDRA_GUARDED_BY(mutex_);
  std::unique_ptr<detail::SortformerMelStream> mel_ QUEDRA_PT_GUARDED_BY(mutex_);
  std::int64_t numFramesProcessed_ QUEDRA_GUARDED_BY(mutex_) = 0;
  bool finalized_ QUEDRA_GUARDED_BY(mutex_) = false;
  bool warnedDroppedAudio_ QUEDRA_GUARDED_BY(mutex_) = false;
  int chunkIndex_ QUEDRA_GUARDED_BY(mutex_) = 0;
};

}  // namespace rivulet
