#include "Quedra/controller/Permissions.hpp"

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/detail/OffMainThread.hpp"
#include "Quedra/runtime/BackgroundWork.hpp"

namespace quedra {

Permissions::Permissions(Context context) : context_(context) {}

void Permissions::refresh() {
  const auto& services = context_.services;
  setMicrophone(services.microphoneAccess.status());
  if (const bool trusted = services.accessibilityChecker(); trusted != context_.accessibilityTrusted())
    context_.accessibilityTrusted.set(trusted);
}

void Permissions::setMicrophone(MicrophoneAccess access) {
  // Assigning only on change keeps the pages from redrawing for nothing.
  if (access != context_.microphone()) context_.microphone.set(access);
  if (access != MicrophoneAccess::unavailable) {
    follow_.reset();
    return;
  }
  if (follow_ || !context_.services.mainLoop || !context_.services.background) return;
  follow_ = context_.services.mainLoop->schedule(kFollowSeconds, kFollowSeconds, 0.1,
                                                 [alive = std::weak_ptr<bool>(lifetime_), this] {
                                                   if (alive.lock()) askSoundServer();
                                                 });
}

void Permissions::askSoundServer() {
  if (asking_) return;
  asking_ = true;
  const auto& services = context_.services;
  // A server that hangs may keep a connection waiting for seconds: never on the main thread.
  detail::offMainThread<MicrophoneAccess>(*services.background, services.mainLoop,
                                          services.microphoneAccess.status,
                                          [alive = std::weak_ptr<bool>(lifetime_), this](
                                              std::optional<MicrophoneAccess> access, std::exception_ptr) {
                                            if (!alive.lock()) return;
                                            asking_ = false;
                                            if (access && follow_) setMicrophone(*access);
                                          });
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
