// A speech engine that answers with a scripted text or error, without a model. Optionally
// holds each transcription until the check releases it, so that a check can cancel while
// one runs. Thread-safe: transcription runs on the background.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <string>

#include "Quedra/speech/TranscriptionEngine.hpp"

namespace quedra::selftest {

class ScriptedEngine final : public TranscriptionEngine {
 public:
  explicit ScriptedEngine(std::string text = "", double minimumDuration = 0)
      : text_(std::move(text)), minimumDuration_(minimumDuration) {}

  double minimumRecordingDuration() const override { return minimumDuration_; }

  std::string transcribe(const std::filesystem::path&, const std::string&, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    ++calls_;
    changed_.notify_all();
    // A held transcription ends when released or cancelled, whichever comes first.
    changed_.wait(lock, stop, [&] { return !holds_; });
    if (error_) std::rethrow_exception(error_);
    return text_;
  }

  std::shared_ptr<PreviewStreamer> makePreview() override { return nullptr; }

  void answer(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    error_ = nullptr;
  }
  void fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  // While holding, transcriptions wait for `release` (or their cancellation).
  void hold(bool holds) {
    std::lock_guard lock(mutex_);
    holds_ = holds;
    changed_.notify_all();
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::string text_;
  std::exception_ptr error_;
  double minimumDuration_;
  bool holds_ = false;
  int calls_ = 0;
};

}  // namespace quedra::selftest
