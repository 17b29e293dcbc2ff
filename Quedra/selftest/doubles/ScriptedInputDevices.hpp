// The connected microphones and the system default as a check sets them. Thread-safe.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "Quedra/capture/InputDevices.hpp"

namespace quedra::selftest {

class ScriptedInputDevices final : public InputDevices {
 public:
  // Returns a copy, so a list already handed out does not change with a later `set`.
  std::vector<InputDevice> connected() const override {
    std::lock_guard lock(mutex_);
    return devices_;
  }
  std::optional<InputDevice> systemDefault() const override {
    std::lock_guard lock(mutex_);
    return default_;
  }
  // Replaces both values under one lock, but readers fetch them in two calls and may see a change
  // in between. The default need not appear in the list.
  void set(std::vector<InputDevice> devices, std::optional<InputDevice> systemDefault) {
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
    default_ = std::move(systemDefault);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<InputDevice> devices_;
  std::optional<InputDevice> default_;
};

}  // namespace quedra::selftest
