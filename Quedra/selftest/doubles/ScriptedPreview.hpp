// A live-preview streamer the check speaks through: it counts the audio it is handed and
// its cancellations, and `emit` reports words as the engine would, from the caller's
// thread. Thread-safe: the capture layer hands it audio from its own thread.
#pragma once

#include <mutex>
#include <sstream>

#include "Quedra/speech/LivePreviewText.hpp"
#include "Quedra/speech/PreviewStreamer.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"

namespace quedra::selftest {

class ScriptedPreview final : public PreviewStreamer {
 public:
  void start(TextHandler onText) override {
    std::lock_guard lock(mutex_);
    onText_ = std::move(onText);
  }
  void append(std::span<const float>) override {
    std::lock_guard lock(mutex_);
    ++appended_;
  }
  void cancel() override {
    std::lock_guard lock(mutex_);
    ++cancels_;
  }

  // Reports the words of `text` (split at white space); nothing before `start`.
  void emit(const std::string& text) {
    LivePreviewText preview;
    std::istringstream words(text);
    for (std::string word; words >> word;) preview.words.push_back({word, 0, 0});
    TextHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = onText_;
    }
    if (handler) handler(preview);
  }
  int appended() const {
    std::lock_guard lock(mutex_);
    return appended_;
  }
  int cancels() const {
    std::lock_guard lock(mutex_);
    return cancels_;
  }

 private:
  mutable std::mutex mutex_;
  TextHandler onText_;
  int appended_ = 0;
  int cancels_ = 0;
};

// An engine with a live preview: each preview it makes is kept for the check.
class PreviewingEngine final : public TranscriptionEngine {
 public:
  double minimumRecordingDuration() const override { return 0; }
  std::string transcribe(const std::filesystem::path&, const std::string&, std::stop_token) override {
    return "final words";
  }
  std::shared_ptr<PreviewStreamer> makePreview() override {
    std::lock_guard lock(mutex_);
    previews_.push_back(std::make_shared<ScriptedPreview>());
    return previews_.back();
  }
  std::vector<std::shared_ptr<ScriptedPreview>> previews() const {
    std::lock_guard lock(mutex_);
    return previews_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ScriptedPreview>> previews_;
};

}  // namespace quedra::selftest
