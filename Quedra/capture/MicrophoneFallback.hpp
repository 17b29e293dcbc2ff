// The note shown when the chosen microphone was missing at the start of a recording.
#pragma once

#include <optional>
#include <string>

namespace quedra {

struct MicrophoneFallback {
  // Name of the chosen device that is not connected.
  std::string chosen;
  // Name of the device recorded from instead, when known.
  std::optional<std::string> fallback;

  // "Studio USB is not connected. Using Built-in Microphone."
  std::string message() const;
  // "Using Built-in Microphone · Studio USB not connected"
  std::string overlayStatus() const;

  friend bool operator==(const MicrophoneFallback&, const MicrophoneFallback&) = default;
};

}  // namespace quedra
