#include "Quedra/system/LaunchAtLoginService.hpp"

#include "platform/core/UserDefaults.hpp"

namespace quedra {

LaunchAtLoginState launchAtLoginState(LaunchAtLoginStatus status) {
  switch (status) {
    case LaunchAtLoginStatus::enabled:
      return LaunchAtLoginState::on;
    case LaunchAtLoginStatus::requiresApproval:
      return LaunchAtLoginState::needsApproval;
    default:
      return LaunchAtLoginState::off;
  }
}

FirstLaunchRegistration FirstLaunchRegistration::production() {
  static constexpr const char* kKey = "launchAtLoginFirstRegistrationMade";
  return {[] { return platform::UserDefaults::standard().boolean(kKey).value_or(false); },
          [](bool made) { platform::UserDefaults::standard().set(kKey, made); }};
}

FirstLaunchRegistration FirstLaunchRegistration::inert() {
  return {[] { return false; }, [](bool) {}};
}

}  // namespace quedra
