// The menu actions that do not belong to a dictation: updates and quitting.
#include "Quedra/controller/Controller.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/system/Updater.hpp"

namespace quedra {

void Controller::checkForUpdates() {
  if (updater) updater->checkForUpdates();
}

void Controller::quit() { mainLoop->quit(); }

}  // namespace quedra
