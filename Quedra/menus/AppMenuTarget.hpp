// The receiver of the main menu's own actions (the application delegate).
#pragma once

namespace quedra {

class AppMenuTarget {
 public:
  virtual ~AppMenuTarget() = default;
  // Switches the main window to the Settings page and shows it.
  virtual void showSettingsPage() = 0;
  // Collapses or expands the main window's sidebar.
  virtual void toggleSidebar() = 0;
};

}  // namespace quedra
