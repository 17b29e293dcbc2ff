/*
 * Derives microphone access from captureAuthorization, queried afresh on each call; the request
 * runs done before it returns, on the caller's thread.
 */
#include "Quedra/capture/MicrophoneAccess.hpp"

#include "platform/audio/pulse/PulseSources.hpp"

namespace quedra {
namespace {

bool authorized() {
  return platform::pulse::captureAuthorization() == platform::pulse::CaptureAuthorization::authorized;
}

}  // namespace

MicrophoneAccessing MicrophoneAccessing::production() {
  return {[] { return authorized() ? MicrophoneAccess::granted : MicrophoneAccess::unavailable; },
          [](std::function<void(bool)> done) { done(authorized()); }};
}

}  // namespace quedra
