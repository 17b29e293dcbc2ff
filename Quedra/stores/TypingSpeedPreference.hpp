// The typing speed, in words per minute, that the Stats page compares dictation with.
// Observable; thread-compatible (main thread).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Signal.hpp"

namespace platform {
class UserDefaults;
}

namespace quedra {

class TypingSpeedPreference {
 public:
  static constexpr std::int64_t kMinimum = 10;
  static constexpr std::int64_t kMaximum = 200;
  static constexpr std::int64_t kDefault = 40;
  // The user-defaults key holding the value as an integer.
  static constexpr const char* kDefaultsKey = "statsTypingSpeed";

  using Writer = std::function<void(std::int64_t)>;

  // Starts at `wordsPerMinute` clamped to 10...200; `writer` (may be empty) receives
  // every change.
  TypingSpeedPreference(std::int64_t wordsPerMinute, Writer writer);

  // Reads "statsTypingSpeed" when it holds an integer (clamped), else 40, and writes
  // every change back under that key.
  explicit TypingSpeedPreference(platform::UserDefaults& defaults);

  TypingSpeedPreference(const TypingSpeedPreference&) = delete;
  TypingSpeedPreference& operator=(const TypingSpeedPreference&) = delete;

  std::int64_t wordsPerMinute() const { return wordsPerMinute_; }

  // Clamps to 10...200; when that differs from the current value, stores it, calls the
  // writer and emits `wordsPerMinuteChanged`.
  void setWordsPerMinute(std::int64_t value);

  // Emitted with the new value after every change.
  platform::Signal<std::int64_t> wordsPerMinuteChanged;

 private:
  std::int64_t wordsPerMinute_;
  Writer writer_;
};

}  // namespace quedra
