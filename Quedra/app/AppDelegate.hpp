// The application's delegate: installs the main menu, and when launching finishes takes
// every decision from the command line — one of the command-line modes, or the tray
// application with its instance lock and its Controller. Main thread only.
#pragma once

#include <memory>

#include "Quedra/menus/AppMenu.hpp"
#include "Quedra/menus/AppMenuTarget.hpp"
#include "Quedra/selftest/harness/ApplicationShell.hpp"
#include "Quedra/ui/Application.hpp"

namespace quedra {

class Controller;
class ReopenChannel;

class AppDelegate final : public ApplicationDelegate,
                          public AppMenuTarget,
                          public selftest::ApplicationShell {
 public:
  AppDelegate();
  ~AppDelegate() override;

  void applicationWillFinishLaunching() override;
  void applicationDidFinishLaunching() override;
  void applicationWillTerminate() override;
  // The user opened the running application again: shows the main window. Always true.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);

  // AppMenuTarget
  void showSettingsPage() override;
  void toggleSidebar() override;

  // Absent in every command-line mode.
  Controller* controller() const { return controller_.get(); }
  const AppMenu::Built& mainMenu() const { return menu_; }

  // selftest::ApplicationShell: the self-test examines the installed menu and the reopen
  // on a controller of its own.
  std::shared_ptr<Menu> installedMainMenu() const override { return menu_.mainMenu; }
  void adoptController(std::shared_ptr<Controller> controller) override;
  void reopen() override { applicationShouldHandleReopen(false); }

 private:
  void runRenderIcon(const std::optional<std::string>& path);
  void startMenuBarApplication();

  std::shared_ptr<Controller> controller_;
  // Listens for later starts of the application while this copy owns the instance lock.
  std::unique_ptr<ReopenChannel> reopenChannel_;
  AppMenu::Built menu_;
};

}  // namespace quedra
