/*
 * Applies the user's start-at-login choice to the login item, then publishes the outcome through
 * the two observables borrowed from the owner. Both paths take the state from the service's own
 * status, so what the pages show follows the system.
 */
#include "Quedra/controller/StartAtLogin.hpp"

#include "Quedra/controller/ControllerServices.hpp"

namespace quedra {

StartAtLogin::StartAtLogin(Context context) : context_(context) {}

void StartAtLogin::readAtLaunch() {
  context_.launchAtLogin.set(launchAtLoginState(context_.services.launchAtLoginService->status()));
}

void StartAtLogin::attempt(bool enabled) {
  auto& service = *context_.services.launchAtLoginService;
  std::optional<std::string> failure;
  try {
    if (enabled)
      service.registerItem();
    else
      service.unregisterItem();
  } catch (const LaunchAtLoginError& error) {
    // Already being in the requested state counts as success, so no message is shown.
    const bool alreadyThere = enabled ? error.code() == LaunchAtLoginError::kAlreadyRegistered
                                      : error.code() == LaunchAtLoginError::kJobNotFound;
    if (!alreadyThere) failure = error.what();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  context_.launchAtLoginMessage.set(
      failure ? std::optional<std::string>("Could not change start at login: " + *failure) : std::nullopt);
  // Read back even after a failure; the result can differ from `enabled`.
  context_.launchAtLogin.set(launchAtLoginState(service.status()));
}

}  // namespace quedra
