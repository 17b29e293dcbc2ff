// The menu actions that start and stop a dictation, the shortcut at launch, updates and
// quitting.
#include "Quedra/dictation/Controller.hpp"
#include "Quedra/dictation/MainLoop.hpp"
#include "Quedra/dictation/ShortcutRegistrar.hpp"
#include "Quedra/shell/Updater.hpp"
#include "platform/core/Log.hpp"

namespace quedra {
namespace {

const platform::Logger& dictationLog() {
  static const platform::Logger log("local.quedra.app", "dictation");
  return log;
}

}  // namespace

void Controller::toggle() {
  if (phase() == Phase::recording)
    stopRecording();
  else
    startDictation();
}

bool Controller::startDictation() {
  if (phase() != Phase::idle) return false;
  if (!engine) {
    showSettings();
    return false;
  }
  // Recording and transcription are not part of this build yet.
  dictationLog().notice("dictation is not available in this build");
  return false;
}

void Controller::stopRecording() {
  if (phase() != Phase::recording) return;
  dictationLog().notice("dictation is not available in this build");
}

void Controller::cancelRecording() {
  if (phase() != Phase::recording && phase() != Phase::transcribing) return;
  cleanRecording();
  phase.set(Phase::idle);
  status.set("Cancelled");
  hideOverlaySoon();
}

void Controller::pasteLastTranscript() {
  dictationLog().notice("pasting the last transcript is not available in this build");
}

void Controller::loadModel() {
  dictationLog().notice("model loading is not available in this build");
}

void Controller::registerShortcutAtLaunch() {
  if (!shortcutRegistrar) return;
  try {
    shortcutRegistrar->registerShortcut(shortcut());
    shortcutProblem.set(std::nullopt);
  } catch (const std::exception& error) {
    auto problem = ShortcutProblem::make(shortcut(), std::nullopt, error);
    status.set(problem.message());
    shortcutProblem.set(std::move(problem));
  }
}

void Controller::chooseAnotherShortcut() {
  navigation.page.set(WindowPage::settings);
  capturingShortcut.set(true);
  showSettings();
}

void Controller::checkForUpdates() {
  if (updater) updater->checkForUpdates();
}

void Controller::quit() { mainLoop->quit(); }

}  // namespace quedra
