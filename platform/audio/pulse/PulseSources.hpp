// The sound server's capture sources (microphones and other inputs) and whether a server
// answers at all. Thread-safe: each call opens a short connection of its own.
//
// The monitor of an output (the sound that output plays) is a source to the server but
// not a microphone: it is never listed and never taken as the default.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::pulse {

struct CaptureSource {
  std::string name;         // the server's persistent source name
  std::string description;  // the name shown to people
  friend bool operator==(const CaptureSource&, const CaptureSource&) = default;
};

// Every capture source that is not a monitor, in the server's order.
// Throws PulseError(noServer) when no server answers.
std::vector<CaptureSource> captureSources();

// The server's default source; nullopt when there is none or it is a monitor.
// Throws PulseError(noServer) when no server answers.
std::optional<CaptureSource> defaultCaptureSource();

// Whether a sound server answers now.
bool serverAnswers();

// Microphone access: granted exactly when a sound server answers. Nobody is ever asked.
enum class CaptureAuthorization { denied, authorized };
CaptureAuthorization captureAuthorization();

}  // namespace platform::pulse
