// Start at login: the service that holds the application's login item and the state shown
// to the user.
#pragma once

#include <string>

#include "Quedra/core/Error.hpp"

namespace quedra {

// The login item's status as the service reports it.
enum class LaunchAtLoginStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// What the pages show: on, off, or registered but waiting for the user's approval.
enum class LaunchAtLoginState { on, off, needsApproval };

// enabled gives on, requiresApproval gives needsApproval, anything else off.
LaunchAtLoginState launchAtLoginState(LaunchAtLoginStatus status);

// A failed register or unregister. Codes 12 (already registered) and 6 (not found) mean
// the item already is in the requested state.
class LaunchAtLoginError : public Error {
 public:
  static constexpr int kAlreadyRegistered = 12;
  static constexpr int kJobNotFound = 6;
  static constexpr int kOperationFailed = 1;

  LaunchAtLoginError(int code, const std::string& description) : Error(description), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Main thread only.
class LaunchAtLoginService {
 public:
  virtual ~LaunchAtLoginService() = default;
  virtual LaunchAtLoginStatus status() const = 0;
  // Throw LaunchAtLoginError (or another quedra::Error) on failure.
  virtual void registerItem() = 0;
  virtual void unregisterItem() = 0;
  // Shows where the user manages programs started at login.
  virtual void openLoginItemsSettings() = 0;
};

// For tests and the self-test: a status in memory; register enables, unregister clears,
// nothing throws.
class InMemoryLoginItem final : public LaunchAtLoginService {
 public:
  explicit InMemoryLoginItem(LaunchAtLoginStatus status = LaunchAtLoginStatus::notRegistered)
      : status_(status) {}
  LaunchAtLoginStatus status() const override { return status_; }
  void registerItem() override { status_ = LaunchAtLoginStatus::enabled; }
  void unregisterItem() override { status_ = LaunchAtLoginStatus::notRegistered; }
  void openLoginItemsSettings() override {}

 private:
  LaunchAtLoginStatus status_;
};

}  // namespace quedra
