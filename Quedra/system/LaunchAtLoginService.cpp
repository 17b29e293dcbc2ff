/*
 * Folds the service's statuses into the three shown states; notRegistered and notFound both take
 * the default branch and read as off.
 */
#include "Quedra/system/LaunchAtLoginService.hpp"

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

}  // namespace quedra
