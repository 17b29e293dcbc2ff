/*
 * Keeps settings, timings and progress under one mutex, while the model state sits in an observed
 * value outside it. A configuration sets the starting values, and later changes go through the
 * setters. A run takes its progress object from beginRun and gives the same pointer back to
 * finishRun, which may then put a fresh object in its place.
 */
#include "Susurra/main/SusurraState.hpp"

#include <algorithm>
#include <utility>

namespace susurra {

using tallow::ModelState;

// progress_ starts non-null and is only ever replaced by a new object, so beginRun can use it
// unchecked.
SusurraState::SusurraState() : progress_(std::make_shared<Progress>()) {}

void SusurraState::apply(const SusurraConfig& config) {
  platform::MutexLock lock(mutex_);
  // Every system this runs on takes the current default for the encoder.
  modelCompute_ = config.computeOptions.value_or(ModelComputeOptions());
  audioInputOptions_ = config.audioInputConfig.value_or(AudioInputOptions());
  // With neither a tokenizer folder nor a download base configured, this stays empty.
  tokenizerFolder_ = config.tokenizerFolder ? config.tokenizerFolder : config.downloadBase;
  useBackgroundDownloadSession_ = config.useBackgroundDownloadSession;
  currentTimings_ = TranscriptionTimings();
}

ModelState SusurraState::modelState() const { return modelState_.get(); }

void SusurraState::setModelState(ModelState state) { modelState_.set(state); }

SusurraState::ModelStateCallback SusurraState::modelStateCallback() const { return modelState_.callback(); }

void SusurraState::setModelStateCallback(ModelStateCallback callback) {
  modelState_.setCallback(std::move(callback));
}

#define SUSURRA_STATE_PROPERTY(Type, name, Name) \
  Type SusurraState::name() const {              \
    platform::MutexLock lock(mutex_);            \
    return name##_;                              \
  }                                              \
  void SusurraState::set##Name(Type value) {     \
    platform::MutexLock lock(mutex_);            \
    name##_ = std::move(value);                  \
  }

SUSURRA_STATE_PROPERTY(ModelVariant, modelVariant, ModelVariant)
SUSURRA_STATE_PROPERTY(ModelComputeOptions, modelCompute, ModelCompute)
SUSURRA_STATE_PROPERTY(AudioInputOptions, audioInputOptions, AudioInputOptions)
SUSURRA_STATE_PROPERTY(std::optional<std::filesystem::path>, modelFolder, ModelFolder)
SUSURRA_STATE_PROPERTY(std::optional<std::filesystem::path>, tokenizerFolder, TokenizerFolder)
SUSURRA_STATE_PROPERTY(SegmentDiscoveryCallback, segmentDiscoveryCallback, SegmentDiscoveryCallback)
SUSURRA_STATE_PROPERTY(SusurraState::TranscriptionStateCallback, transcriptionStateCallback,
                       TranscriptionStateCallback)

#undef SUSURRA_STATE_PROPERTY

bool SusurraState::useBackgroundDownloadSession() const {
  platform::MutexLock lock(mutex_);
  return useBackgroundDownloadSession_;
}

// The getter copies the callback and releases the lock before the call, so the callback may itself
// read or change this object. An unset callback is skipped.
void SusurraState::reportTranscriptionState(TranscriptionState state) const {
  if (auto callback = transcriptionStateCallback()) callback(state);
}

TranscriptionTimings SusurraState::currentTimings() const {
  platform::MutexLock lock(mutex_);
  return currentTimings_;
}

// The change edits the timings in place while mutex_ is held, which keeps a read-modify-write
// whole. It must not call members of this object that take the same lock.
void SusurraState::updateTimings(const std::function<void(TranscriptionTimings&)>& change) {
  platform::MutexLock lock(mutex_);
  change(currentTimings_);
}

void SusurraState::resetTimings() {
  platform::MutexLock lock(mutex_);
  currentTimings_ = TranscriptionTimings();
}

std::shared_ptr<Progress> SusurraState::progress() const {
  platform::MutexLock lock(mutex_);
  return progress_;
}

std::shared_ptr<Progress> SusurraState::beginRun() {
  platform::MutexLock lock(mutex_);
  progress_->setTotalUnitCount(std::max<std::int64_t>(progress_->totalUnitCount(), 1));
  return progress_;
}

void SusurraState::finishRun(const std::shared_ptr<Progress>& parent) {
  platform::MutexLock lock(mutex_);
  parent->addCompletedUnits(1);
  // A run that outlives resetProgress still holds the old object; comparing pointers keeps its end
  // from discarding the newer one.
  if (progress_ == parent && parent->completedUnitCount() >= parent->totalUnitCount()) {
    progress_ = std::make_shared<Progress>();
  }
}

// Runs already under way keep the old object alive through their own pointers, so their later
// counts do not show up in the new one.
void SusurraState::resetProgress() {
  platform::MutexLock lock(mutex_);
  progress_ = std::make_shared<Progress>();
}

}  // namespace susurra
