#include "Quedra/controller/Permissions.hpp"

#include "Quedra/controller/ControllerServices.hpp"

namespace quedra {

Permissions::Permissions(Context context) : context_(context) {}

void Permissions::refresh() {
  const auto& services = context_.services;
  // Assigning only on change keeps the pages from redrawing for nothing.
  if (const auto access = services.microphoneAccess.status(); access != context_.microphone())
    context_.microphone.set(access);
  if (const bool trusted = services.accessibilityChecker(); trusted != context_.accessibilityTrusted())
    context_.accessibilityTrusted.set(trusted);
}

void Permissions::requestMicrophoneFromHome(std::function<void()> done) {
  refresh();
  auto finish = [alive = std::weak_ptr<bool>(lifetime_), this, done] {
    if (!alive.lock()) return;
    refresh();
    if (done) done();
  };
  switch (context_.microphone()) {
    case MicrophoneAccess::notAsked:
    case MicrophoneAccess::unavailable:
      // Nothing was refused: asking again finds a sound server that came back.
      context_.services.microphoneAccess.request([finish](bool) { finish(); });
      return;
    case MicrophoneAccess::denied:
      // No second request is shown once the user has refused.
      context_.services.urlOpener(kMicrophoneSettingsURL);
      break;
    case MicrophoneAccess::granted:
      break;
  }
  finish();
}

}  // namespace quedra
