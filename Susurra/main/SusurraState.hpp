// The settings and run state of one Whisper main object: model variant and state with the
// change callback, compute units, audio input options, model and tokenizer folders, the
// download-session choice, the reporting callbacks, and the timings and progress that
// transcriptions share.
//
// Thread-safe: the model state and its callback each live under a lock of their own, every
// other member under one lock, and callbacks run outside them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/main/SusurraConfig.hpp"
#include "Susurra/models/ModelComputeOptions.hpp"
#include "Susurra/models/ModelVariant.hpp"
#include "Susurra/results/Progress.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"
#include "Tallow/models/ModelState.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ObservedValue.hpp"

namespace susurra {

class SusurraState {
 public:
  using ModelStateCallback = std::function<void(std::optional<tallow::ModelState>, tallow::ModelState)>;
  using TranscriptionStateCallback = std::function<void(TranscriptionState)>;

  SusurraState();
  SusurraState(const SusurraState&) = delete;
  SusurraState& operator=(const SusurraState&) = delete;

  // Takes the configuration's compute units, audio input, tokenizer folder (else its
  // download base) and download-session choice, and clears the timings.
  void apply(const SusurraConfig& config);

  ModelVariant modelVariant() const;
  void setModelVariant(ModelVariant variant);
  tallow::ModelState modelState() const;
  // Reports every assignment to the model-state callback, also when nothing changed.
  void setModelState(tallow::ModelState state);

  ModelComputeOptions modelCompute() const;
  void setModelCompute(ModelComputeOptions options);
  AudioInputOptions audioInputOptions() const;
  void setAudioInputOptions(AudioInputOptions options);
  std::optional<std::filesystem::path> modelFolder() const;
  void setModelFolder(std::optional<std::filesystem::path> folder);
  std::optional<std::filesystem::path> tokenizerFolder() const;
  void setTokenizerFolder(std::optional<std::filesystem::path> folder);
  bool useBackgroundDownloadSession() const;

  SegmentDiscoveryCallback segmentDiscoveryCallback() const;
  void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback);
  ModelStateCallback modelStateCallback() const;
  void setModelStateCallback(ModelStateCallback callback);
  TranscriptionStateCallback transcriptionStateCallback() const;
  void setTranscriptionStateCallback(TranscriptionStateCallback callback);
  void reportTranscriptionState(TranscriptionState state) const;

  TranscriptionTimings currentTimings() const;
  void updateTimings(const std::function<void(TranscriptionTimings&)>& change);
  void resetTimings();

  std::shared_ptr<Progress> progress() const;
  // Counts one more run on the current progress object and returns it.
  std::shared_ptr<Progress> beginRun();
  // Counts the run begun on `parent` as done; a finished current object is swapped for a
  // fresh one, so the next run starts from zero.
  void finishRun(const std::shared_ptr<Progress>& parent);
  // Swaps in a fresh progress object, as a cancelled run leaves it.
  void resetProgress();

 private:
  // Reports every assignment, also when nothing changed.
  platform::ObservedValue<tallow::ModelState, ModelStateCallback> modelState_{
      tallow::ModelState::unloaded, platform::ObservedReport::everyAssignment};
  mutable platform::Mutex mutex_;
  ModelVariant modelVariant_ QUEDRA_GUARDED_BY(mutex_) = ModelVariant::tiny;
  ModelComputeOptions modelCompute_ QUEDRA_GUARDED_BY(mutex_);
  AudioInputOptions audioInputOptions_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> modelFolder_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> tokenizerFolder_ QUEDRA_GUARDED_BY(mutex_);
  bool useBackgroundDownloadSession_ QUEDRA_GUARDED_BY(mutex_) = false;
  SegmentDiscoveryCallback segmentDiscoveryCallback_ QUEDRA_GUARDED_BY(mutex_);
  TranscriptionStateCallback transcriptionStateCallback_ QUEDRA_GUARDED_BY(mutex_);
  TranscriptionTimings currentTimings_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<Progress> progress_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace susurra
