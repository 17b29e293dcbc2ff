// Microphone permission. On this desktop there is no per-application permission: access
// is granted when an audio server (PulseAudio, or PipeWire's PulseAudio service) answers.
// A server that does not answer (stopped, restarting) is `unavailable`: nobody refused
// anything, and access is back as soon as it answers again.
#pragma once

#include <functional>

namespace quedra {

enum class MicrophoneAccess { granted, notAsked, denied, unavailable };

// The settings link the Home page opens; the controller's default opener shows the
// desktop's sound settings for it.
inline constexpr const char* kMicrophoneSettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

// The two replaceable operations of the microphone-permission service.
struct MicrophoneAccessing {
  std::function<MicrophoneAccess()> status;
  // Asks for access and calls `done` on the main thread with whether it was granted.
  std::function<void(std::function<void(bool granted)> done)> request;

  // granted when the sound server answers, unavailable otherwise; the request answers
  // the same at once and asks nobody.
  static MicrophoneAccessing production();
};

}  // namespace quedra
