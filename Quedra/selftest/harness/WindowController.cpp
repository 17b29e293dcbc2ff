/*
 * Gives a test controller the Qt user interface and leaves the run a teardown step that closes the
 * settings window.
 */
#include "Quedra/selftest/harness/WindowController.hpp"

#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/ui/QtUserInterface.hpp"
#include "Quedra/windows/MainWindow.hpp"

namespace quedra::selftest {

TestController makeWindowController(SelfTestRun& run) {
  TestController controller(run);
  controller->services().userInterface =
      std::make_shared<QtUserInterface>(nullptr, [](const std::string&) {});
  // Held weakly, so the teardown step does not keep the controller alive.
  run.teardown.add([weak = std::weak_ptr<Controller>(controller.controller)] {
    if (const auto alive = weak.lock())
      if (MainWindow* window = alive->windows().settingsWindow()) window->performClose();
  });
  return controller;
}

}  // namespace quedra::selftest
