// The production login item: the application's XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/quedra.desktop", starting the installed Quedra or the running
// executable (see LoginItemProgram).
#pragma once

#include <filesystem>

#include "Quedra/system/LaunchAtLoginService.hpp"

namespace quedra {

class MainAppLoginItem final : public LaunchAtLoginService {
 public:
  // The entry in the default autostart folder, for login_item_program::forThisExecutable();
  // an entry that starts the running executable counts as on as well.
  MainAppLoginItem();
  // Registering writes an entry that starts `executable`; an existing entry that starts
  // `alsoOurs` (another path of this Quedra) is kept and reads as on.
  MainAppLoginItem(std::filesystem::path entryFile, std::filesystem::path executable,
                   std::filesystem::path alsoOurs = {});

  // enabled when the entry exists and starts `executable` or `alsoOurs`; notRegistered
  // otherwise.
  LaunchAtLoginStatus status() const override;
  // Writes the entry; throws LaunchAtLoginError(kOperationFailed) naming the file-system error.
  void registerItem() override;
  // Deletes the entry; throws LaunchAtLoginError(kJobNotFound) when there was none.
  void unregisterItem() override;
  // Opens the autostart folder in the desktop's file manager.
  void openLoginItemsSettings() override;

  const std::filesystem::path& entryFile() const { return entryFile_; }

 private:
  std::filesystem::path entryFile_;
  std::filesystem::path executable_;
  std::filesystem::path alsoOurs_;
};

}  // namespace quedra
