// The login item without the desktop: a status in memory, counts of what was asked, and
// an optional failure for every registration. Registering works only from not registered
// or not found (else code 12, already registered); unregistering only from enabled or
// requires approval (else code 6, not found). Main thread only.
#pragma once

#include <optional>

#include "Quedra/system/LaunchAtLoginService.hpp"

namespace quedra::selftest {

class ScriptedLoginItem final : public LaunchAtLoginService {
 public:
  LaunchAtLoginStatus status() const override { return statusValue; }
  void registerItem() override {
    ++registerCount;
    if (registerFailure) throw LaunchAtLoginError(LaunchAtLoginError::kOperationFailed, *registerFailure);
    if (statusValue != LaunchAtLoginStatus::notRegistered && statusValue != LaunchAtLoginStatus::notFound)
      throw LaunchAtLoginError(LaunchAtLoginError::kAlreadyRegistered, "The item is already registered");
    statusValue = LaunchAtLoginStatus::enabled;
  }
  void unregisterItem() override {
    ++unregisterCount;
    if (statusValue != LaunchAtLoginStatus::enabled && statusValue != LaunchAtLoginStatus::requiresApproval)
      throw LaunchAtLoginError(LaunchAtLoginError::kJobNotFound, "The item is not registered");
    statusValue = LaunchAtLoginStatus::notRegistered;
  }
  void openLoginItemsSettings() override { ++openCount; }

  LaunchAtLoginStatus statusValue = LaunchAtLoginStatus::notRegistered;
  // The description of the error every registration fails with while set.
  std::optional<std::string> registerFailure;
  int registerCount = 0;
  int unregisterCount = 0;
  int openCount = 0;
};

}  // namespace quedra::selftest
