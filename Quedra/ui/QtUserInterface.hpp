// The controller's windowing toolkit on Qt Widgets: the tray status item, the main window
// with the main menu as its menu bar, the overlay, the screens and the pointer. Main
// thread only; a QApplication must exist.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Quedra/controller/UserInterface.hpp"

namespace quedra {

class QtUserInterface final : public UserInterface {
 public:
  // `mainMenu` (optional) is shown as the main window's menu bar; `responder` performs its
  // standard actions.
  QtUserInterface(std::shared_ptr<Menu> mainMenu, std::function<void(const std::string&)> responder);

  std::vector<Screen> screens() const override;
  std::optional<Point> pointerLocation() const override;
  void activateIgnoringOtherApps() override;
  std::unique_ptr<StatusItem> makeStatusItem() override;
  std::unique_ptr<MainWindow> makeMainWindow(Controller& controller, NavigationStore& navigation,
                                             WindowPresentation presentation,
                                             std::function<void()> onClose) override;
  std::unique_ptr<OverlayPanel> makeOverlay(Controller& controller, bool keepsFrameOffDisplay) override;

 private:
  std::shared_ptr<Menu> mainMenu_;
  std::function<void(const std::string&)> responder_;
};

// Performs a standard menu action ("copy:", "undo:", "terminate:", "performClose:", ...)
// on whatever has the keyboard focus or on the application's windows.
void performStandardAction(const std::string& action);

}  // namespace quedra
