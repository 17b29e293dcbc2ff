// The Qt application object and its event loop, and the desktop-level services the
// application delegate needs from it. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace quedra {

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  // Before the event loop starts.
  virtual void applicationWillFinishLaunching() = 0;
  // In the loop's first turn.
  virtual void applicationDidFinishLaunching() = 0;
  // When the loop is about to end (quit from a menu, or SIGTERM, SIGINT or SIGHUP).
  virtual void applicationWillTerminate() = 0;
};

class Application {
 public:
  // Creates the QApplication; it keeps running when its last window closes.
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop with `delegate` and returns the exit status.
  int run(ApplicationDelegate& delegate);

  // Ends the event loop with `status` (the delegate's termination hook runs first).
  static void exit(int status);
  // Shows a modal warning and returns when the user dismisses it.
  static void showAlert(const std::string& message, const std::string& informative);
  // Whether the desktop offers a system tray for the status item.
  static bool hasTray();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quedra
