#include "platform/audio/pulse/PulseSources.hpp"

#include "platform/audio/pulse/PulseConnection.hpp"
#include "platform/audio/pulse/PulseError.hpp"
#include "platform/audio/pulse/PulseQueries.hpp"

namespace platform::pulse {
namespace {

constexpr const char* kClientName = "Quedra device list";

}  // namespace

std::vector<CaptureSource> captureSources() {
  PulseConnection connection(kClientName);
  std::vector<CaptureSource> sources;
  for (auto& details : querySources(connection, nullptr)) {
    if (!details.monitor) sources.push_back(std::move(details.source));
  }
  return sources;
}

std::optional<CaptureSource> defaultCaptureSource() {
  PulseConnection connection(kClientName);
  const auto name = queryDefaultSourceName(connection);
  if (!name) return std::nullopt;
  auto found = querySources(connection, name->c_str());
  if (found.empty() || found.front().monitor) return std::nullopt;
  return std::move(found.front().source);
}

bool serverAnswers() {
  try {
    PulseConnection connection(kClientName);
    return true;
  } catch (const PulseError&) {
    return false;
  }
}

CaptureAuthorization captureAuthorization() {
  return serverAnswers() ? CaptureAuthorization::authorized : CaptureAuthorization::denied;
}

}  // namespace platform::pulse
