// Permissions as the Home page shows them, and the two permission actions it offers.
#include "Quedra/controller/Controller.hpp"

namespace quedra {

void Controller::refreshPermissions() {
  // Assigning only on change keeps the pages from redrawing for nothing.
  if (const auto access = microphoneAccess.status(); access != microphone()) microphone.set(access);
  if (const bool trusted = accessibilityChecker(); trusted != accessibilityTrusted())
    accessibilityTrusted.set(trusted);
}

void Controller::requestMicrophoneFromHome(std::function<void()> done) {
  refreshPermissions();
  auto finish = weakly([done](Controller& c) {
    c.refreshPermissions();
    if (done) done();
  });
  switch (microphone()) {
    case MicrophoneAccess::notAsked:
      microphoneAccess.request([finish](bool) { finish(); });
      return;
    case MicrophoneAccess::denied:
      // No second request is shown once the user has refused.
      urlOpener(kMicrophoneSettingsURL);
      break;
    case MicrophoneAccess::granted:
      break;
  }
  finish();
}

void Controller::openAccessibilitySettings() {
  if (accessibilityPrompter) accessibilityPrompter();
  urlOpener(kAccessibilitySettingsURL);
}

}  // namespace quedra
