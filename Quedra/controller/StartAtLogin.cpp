#include "Quedra/controller/StartAtLogin.hpp"

#include "Quedra/controller/ControllerServices.hpp"

namespace quedra {

StartAtLogin::StartAtLogin(Context context) : context_(context) {}

void StartAtLogin::registerOnFirstLaunch() {
  const auto& services = context_.services;
  if (!services.launchAtLoginFirstRegistration.read()) {
    // The flag is set first, so a failed attempt is never repeated at a later launch.
    services.launchAtLoginFirstRegistration.write(true);
    attempt(true);
  } else {
    context_.launchAtLogin.set(launchAtLoginState(services.launchAtLoginService->status()));
  }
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
    const bool alreadyThere = enabled ? error.code() == LaunchAtLoginError::kAlreadyRegistered
                                      : error.code() == LaunchAtLoginError::kJobNotFound;
    if (!alreadyThere) failure = error.what();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  context_.launchAtLoginMessage.set(
      failure ? std::optional<std::string>("Could not change start at login: " + *failure) : std::nullopt);
  context_.launchAtLogin.set(launchAtLoginState(service.status()));
}

}  // namespace quedra
