/*
 * Keeps one number within its range by clamping both the starting value and later changes.
 */
#include "Quedra/stores/TypingSpeedPreference.hpp"

#include <algorithm>

#include "platform/core/UserDefaults.hpp"

namespace quedra {

TypingSpeedPreference::TypingSpeedPreference(std::int64_t wordsPerMinute, Writer writer)
    : wordsPerMinute_(std::clamp(wordsPerMinute, kMinimum, kMaximum)), writer_(std::move(writer)) {}

// The writer holds `defaults` by reference, so `defaults` must outlive this object. A stored 500
// starts as 200 but is not rewritten until a change.
TypingSpeedPreference::TypingSpeedPreference(platform::UserDefaults& defaults)
    : TypingSpeedPreference(defaults.integer(kDefaultsKey).value_or(kDefault),
                            [&defaults](std::int64_t value) { defaults.set(kDefaultsKey, value); }) {}

void TypingSpeedPreference::setWordsPerMinute(std::int64_t value) {
  const auto clamped = std::clamp(value, kMinimum, kMaximum);
  // Compared after clamping: at 200, setting 250 writes and emits nothing.
  if (clamped == wordsPerMinute_) return;
  wordsPerMinute_ = clamped;
  if (writer_) writer_(clamped);
  wordsPerMinuteChanged.emit(clamped);
}

}  // namespace quedra
