// The main window and the overlay: each made on first use, then shown, moved and hidden;
// the ordering-only presentation parks them beside all displays. Work it posts or
// schedules changes nothing once this object is gone.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <functional>
#include <memory>

namespace quedra {

class Controller;
class MainWindow;
class NavigationStore;
class OverlayPanel;
class Timer;
struct ControllerServices;

class WindowPresenter {
 public:
  // What the windows show and tell; every part must outlive this object. The services
  // (the user interface, the presentation and the main loop) are read at each step.
  struct Context {
    const ControllerServices& services;
    // The pages and the overlay are views of it.
    Controller& controller;
    NavigationStore& navigation;
    // Called when the main window may have been shown or closed (memory sampling follows it).
    std::function<void()> mainWindowChanged;
  };

  explicit WindowPresenter(Context context);
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Shows the main window (making it when needed); nothing without a user interface.
  void showSettings();
  // Shows the main window on the Settings page.
  void showSettingsPage();
  // Shows the overlay on the pointer's display and cancels a pending hide.
  void showOverlay();
  // Fits the overlay's height to its content in the next turn, keeping its bottom edge.
  void fitOverlaySoon();
  // Hides the overlay after the dismiss delay, unless it is shown again before.
  void hideOverlaySoon();
  void toggleSidebar();

  // The main window, made on first show; null before.
  const std::unique_ptr<MainWindow>& mainWindow() const { return settingsWindow_; }
  MainWindow* settingsWindow() const { return settingsWindow_.get(); }
  OverlayPanel* overlay() const { return overlay_.get(); }

 private:
  void windowWillClose();
  // Runs `work` with this object unless it has been destroyed meanwhile.
  std::function<void()> weakly(std::function<void(WindowPresenter&)> work);

  Context context_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
  std::unique_ptr<MainWindow> settingsWindow_;
  std::unique_ptr<OverlayPanel> overlay_;
  std::unique_ptr<Timer> dismissTask_;
};

}  // namespace quedra
