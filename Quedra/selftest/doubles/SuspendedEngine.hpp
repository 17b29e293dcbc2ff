// A speech engine whose transcription only ends by being cancelled: it waits a minute on
// a monotonic clock and throws the cancellation error as soon as its task is cancelled;
// only when nothing cancels it does it answer "Transcribed too late". Thread-safe:
// transcription runs on the background.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>

#include "Quedra/core/CancellationError.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"

namespace quedra::selftest {

class SuspendedEngine final : public TranscriptionEngine {
 public:
  explicit SuspendedEngine(double minimumDuration = 0) : minimumDuration_(minimumDuration) {}

  double minimumRecordingDuration() const override { return minimumDuration_; }

  std::string transcribe(const std::filesystem::path&, const std::string&, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    ++calls_;
    const bool cancelled =
        wake_.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; }) || stop.stop_requested();
    if (cancelled) {
      ++cancellations_;
      throw CancellationError();
    }
    return "Transcribed too late";
  }

  std::shared_ptr<PreviewStreamer> makePreview() override { return nullptr; }

  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // How many transcriptions ended by their cancellation.
  int cancellations() const {
    std::lock_guard lock(mutex_);
    return cancellations_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  double minimumDuration_;
  int calls_ = 0;
  int cancellations_ = 0;
};

}  // namespace quedra::selftest
