// The main window: created once, never smaller than a 640 by 520 content area, its frame
// saved in the user defaults under "NSWindow Frame QuedraWindow" in the activating
// presentation (left alone in the ordering-only one), hidden rather than destroyed when
// closed. Main thread only.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/controller/UserInterface.hpp"

class QTimer;

namespace quedra {

class Menu;
class SettingsView;

class PresentedWindow final : public QMainWindow, public MainWindow {
 public:
  // `mainMenu` (optional) becomes the window's menu bar; `responder` performs its standard
  // actions. `onClose` runs whenever the window closes.
  PresentedWindow(Controller& controller, NavigationStore& navigation, WindowPresentation presentation,
                  std::function<void()> onClose, std::shared_ptr<Menu> mainMenu,
                  std::function<void(const std::string&)> responder);
  ~PresentedWindow() override;

  // When true the window may stay where no display is.
  bool keepsFrameOffDisplay = false;

  // Raises the content minimum to at least 640 by 520.
  void setContentMinimumSize(Size requested);
  Size contentMinimumSize() const { return minimum_; }
  // Applies a frame, raised to hold the minimum content with its top edge kept.
  void setFrame(const Rect& frame);

  // Applies the frame saved under the user-defaults key `defaultsKey` (raised to hold the
  // minimum, like setFrame, and fitted to its screen); false, with the frame unchanged, when
  // none is saved there.
  bool restoreFrame(const std::string& defaultsKey);

  // The saved frame's text form: "x y width height" of the frame, then the same of the
  // screen it is on.
  static std::optional<Rect> parseSavedFrame(const std::string& text);

  // MainWindow
  void orderFrontRegardless() override;
  void makeKeyAndOrderFront() override;
  void setFrameOrigin(Point origin) override;
  Rect frame() const override;
  bool isVisible() const override;
  bool isOccluded() const override;
  bool toggleSidebar() override;
  void performClose() override;

  SettingsView* settingsView() const { return view_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int menuBarHeight() const;
  // Fits the frame into the available area of its screen (the primary one when it is on
  // none), title bar on screen; nothing while the window keeps off the displays.
  void fitToScreen();
  void saveFrameSoon();
  void saveFrame();

  std::function<void()> onClose_;
  bool autosaves_ = false;
  Size minimum_{};
  SettingsView* view_;
  QTimer* saveTimer_;
};

}  // namespace quedra
