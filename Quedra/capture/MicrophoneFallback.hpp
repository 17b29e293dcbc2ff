// The note shown when the chosen microphone was not connected at the start of a
// recording and the system default was recorded instead. A plain value.
#pragma once

#include <optional>
#include <string>

namespace quedra {

struct MicrophoneFallback {
  // The name of the chosen device that is not connected.
  std::string chosen;
  // The name of the device recorded from instead, when known.
  std::optional<std::string> fallback;

  // For the Settings page: "Studio USB is not connected. Using Built-in Microphone."
  std::string message() const;
  // For the overlay while recording: "Using Built-in Microphone · Studio USB not connected".
  std::string overlayStatus() const;

  friend bool operator==(const MicrophoneFallback&, const MicrophoneFallback&) = default;
};

}  // namespace quedra
