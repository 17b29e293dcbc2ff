/*
 * Implements the login item on top of one autostart file. No status is cached: each query builds a
 * fresh AutostartEntry for the stored paths, so changes made to the file elsewhere are seen on the
 * next call. Registering and unregistering turn platform errors into LaunchAtLoginError, the type
 * the service interface promises.
 */
#include "Quedra/system/MainAppLoginItem.hpp"

#include "Quedra/system/LoginItemProgram.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Paths.hpp"
#include "platform/desktop/AutostartEntry.hpp"
#include "platform/desktop/DesktopLauncher.hpp"

namespace quedra {
namespace {

platform::AutostartEntry entryFor(const std::filesystem::path& file,
                                  const std::filesystem::path& executable) {
  return platform::AutostartEntry(file, "Quedra", executable);
}

}  // namespace

// From a build tree with Quedra installed, the second path is the installed program and the third
// the running one; otherwise both are the running executable.
MainAppLoginItem::MainAppLoginItem()
    : MainAppLoginItem(platform::AutostartEntry::defaultFolder() / "quedra.desktop",
                       login_item_program::forThisExecutable(), platform::paths::executable()) {}

MainAppLoginItem::MainAppLoginItem(std::filesystem::path entryFile, std::filesystem::path executable,
                                   std::filesystem::path alsoOurs)
    : entryFile_(std::move(entryFile)), executable_(std::move(executable)), alsoOurs_(std::move(alsoOurs)) {}

LaunchAtLoginStatus MainAppLoginItem::status() const {
  // An entry the user turned on from this Quedra's build tree before it was installed still
  // starts Quedra: it is theirs and reads as on.
  const bool enabled = entryFor(entryFile_, executable_).isEnabled() ||
                       (!alsoOurs_.empty() && entryFor(entryFile_, alsoOurs_).isEnabled());
  return enabled ? LaunchAtLoginStatus::enabled : LaunchAtLoginStatus::notRegistered;
}

void MainAppLoginItem::registerItem() {
  try {
    // Always writes `executable_`; `alsoOurs_` matters only when reading the status.
    entryFor(entryFile_, executable_).install();
  } catch (const platform::Error& error) {
    throw LaunchAtLoginError(LaunchAtLoginError::kOperationFailed, error.what());
  }
}

void MainAppLoginItem::unregisterItem() {
  std::error_code missing;
  // The error_code overload doesn't throw: a file that can't be examined counts as missing too and
  // gives kJobNotFound. Checking first lets callers tell "nothing to remove" from a failed
  // removal.
  if (!std::filesystem::exists(entryFile_, missing))
    throw LaunchAtLoginError(LaunchAtLoginError::kJobNotFound, "Quedra does not start at login.");
  try {
    entryFor(entryFile_, executable_).remove();
  } catch (const platform::Error& error) {
    throw LaunchAtLoginError(LaunchAtLoginError::kOperationFailed, error.what());
  }
}

void MainAppLoginItem::openLoginItemsSettings() {
  std::error_code ignored;
  // The folder may not exist before the first registration, so it is created for the file manager
  // to open. A failure is ignored and the open is still attempted.
  std::filesystem::create_directories(entryFile_.parent_path(), ignored);
  platform::desktop::openUrl(entryFile_.parent_path().string());
}

}  // namespace quedra
