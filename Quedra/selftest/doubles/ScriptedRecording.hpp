// A running recording without a microphone: scripted levels (silence, -160 dBFS, unless a
// check scripts others), counted stops, an optional stop error, and consumers the check
// feeds by hand. Thread-safe.
#pragma once

#include <exception>
#include <map>
#include <mutex>
#include <span>

#include "Quedra/capture/AudioRecording.hpp"

namespace quedra::selftest {

class ScriptedRecording final : public AudioRecording {
 public:
  explicit ScriptedRecording(AudioLevels levels = {}) : scripted_(levels) {}

  AudioLevels levels() const override {
    std::lock_guard lock(mutex_);
    ++levelReads_;
    return scripted_;
  }
  void stop() override {
    std::exception_ptr error;
    {
      std::lock_guard lock(mutex_);
      ++stops_;
      error = stopError_;
    }
    if (error) std::rethrow_exception(error);
  }
  platform::Uuid addConsumer(Consumer consumer) override {
    std::lock_guard lock(mutex_);
    const auto id = platform::Uuid::random();
    consumers_[id] = std::move(consumer);
    return id;
  }
  void removeConsumer(const platform::Uuid& id) override {
    std::lock_guard lock(mutex_);
    consumers_.erase(id);
  }

  // Hands `samples` to every consumer on the caller's thread.
  void feed(std::span<const float> samples) {
    std::map<platform::Uuid, Consumer> current;
    {
      std::lock_guard lock(mutex_);
      current = consumers_;
    }
    for (const auto& [id, consumer] : current) consumer(samples);
  }

  void script(AudioLevels levels) {
    std::lock_guard lock(mutex_);
    scripted_ = levels;
  }
  void failStop(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    stopError_ = std::move(error);
  }
  int stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
  }
  // How often the meter read the levels.
  int levelReads() const {
    std::lock_guard lock(mutex_);
    return levelReads_;
  }
  std::size_t consumerCount() const {
    std::lock_guard lock(mutex_);
    return consumers_.size();
  }

 private:
  mutable std::mutex mutex_;
  AudioLevels scripted_;
  mutable int levelReads_ = 0;
  std::exception_ptr stopError_;
  int stops_ = 0;
  std::map<platform::Uuid, Consumer> consumers_;
};

}  // namespace quedra::selftest
