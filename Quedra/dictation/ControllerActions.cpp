// The menu actions that do not belong to a dictation: updates and quitting.
#include "Quedra/dictation/Controller.hpp"
#include "Quedra/dictation/MainLoop.hpp"
#include "Quedra/shell/Updater.hpp"

namespace quedra {

void Controller::checkForUpdates() {
  if (updater) updater->checkForUpdates();
}

void Controller::quit() { mainLoop->quit(); }

}  // namespace quedra
