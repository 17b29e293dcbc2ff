// Start at login: the one automatic registration on the first launch and the user's
// changes from the pages.
#include "Quedra/controller/Controller.hpp"

namespace quedra {

void Controller::registerLaunchAtLoginOnFirstLaunch() {
  if (!launchAtLoginFirstRegistration.read()) {
    // The flag is set first, so a failed attempt is never repeated at a later launch.
    launchAtLoginFirstRegistration.write(true);
    attemptLaunchAtLogin(true);
  } else {
    launchAtLogin.set(launchAtLoginState(launchAtLoginService->status()));
  }
}

void Controller::attemptLaunchAtLogin(bool enabled) {
  std::optional<std::string> failure;
  try {
    if (enabled)
      launchAtLoginService->registerItem();
    else
      launchAtLoginService->unregisterItem();
  } catch (const LaunchAtLoginError& error) {
    const bool alreadyThere = enabled ? error.code() == LaunchAtLoginError::kAlreadyRegistered
                                      : error.code() == LaunchAtLoginError::kJobNotFound;
    if (!alreadyThere) failure = error.what();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  launchAtLoginMessage.set(
      failure ? std::optional<std::string>("Could not change start at login: " + *failure) : std::nullopt);
  launchAtLogin.set(launchAtLoginState(launchAtLoginService->status()));
}

}  // namespace quedra
