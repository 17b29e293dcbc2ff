// Questions to the sound server over an open connection. Internal to the pulse layer.
// Each call takes the connection's lock itself, so it must not be held by the caller.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/pulse/PulseConnection.hpp"
#include "platform/audio/pulse/PulseSources.hpp"

namespace platform::pulse {

struct SourceDetails {
  CaptureSource source;
  bool monitor = false;  // the monitor of an output, not a microphone
  double sampleRate = 0;
  int channelCount = 0;
  bool int16 = false;  // 16-bit integer samples; anything else is read as float
};

// Every source (name nullptr) or the one named; an unknown name gives an empty list.
// Throws PulseError(noServer) when the server does not answer.
std::vector<SourceDetails> querySources(PulseConnection& connection, const char* name);

// The server's default source name, nullopt when it names none.
// Throws PulseError(noServer) when the server does not answer.
std::optional<std::string> queryDefaultSourceName(PulseConnection& connection);

}  // namespace platform::pulse
