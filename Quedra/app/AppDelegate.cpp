/*
 * Turns the parsed command line into one run of the process: a command-line mode that does its
 * work and ends with an exit status, or the tray application. The tray path claims the instance
 * lock first; only the copy that gets it clears leftover dictation files, builds the controller
 * and listens for later starts. The controller can therefore be empty, so the menu, reopen and
 * termination handlers test it before use. Statuses set here are 0 for success or an already
 * running copy, 1 for a failure and 2 for a usage error.
 */
#include "Quedra/app/AppDelegate.hpp"

#include <cstdio>
#include <iostream>
#include <variant>

#include "Quedra/app/OwnershipProbe.hpp"
#include "Quedra/capture/CaptureSessionRecording.hpp"
#include "Quedra/capture/DictationFiles.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/modes/EvalRunner.hpp"
#include "Quedra/modes/LivePreviewBenchRunner.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/selftest/CaptureProbe.hpp"
#include "Quedra/selftest/SelfTestRunner.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/system/InstanceOwnership.hpp"
#include "Quedra/system/LaunchOptions.hpp"
#include "Quedra/system/ProcessArguments.hpp"
#include "Quedra/system/ReopenChannel.hpp"
#include "Quedra/system/SoftwareUpdater.hpp"
#include "Quedra/ui/KeyMark.hpp"
#include "Quedra/ui/QtUserInterface.hpp"
#include "platform/audio/pulse/PulseSources.hpp"
#include "platform/core/BundleInfo.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Paths.hpp"

namespace quedra {
namespace {

// Shared failure ending of the command-line modes. Callers return right after it, so a failed mode
// never goes on to the exit call that reports success.
void fail(const std::string& description) {
  std::fprintf(stderr, "FAIL: %s\n", description.c_str());
  std::fflush(stderr);
  Application::exit(1);
}

// Runs on the main thread until every file is done; the mode needs no events meanwhile.
void runEvalTranscribe(const std::vector<std::string>& arguments) {
  int status = 0;
  try {
    status = EvalRunner::runFromCommandLine(arguments);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  Application::exit(status);
}

void runLivePreviewBench(const std::vector<std::string>& arguments) {
  int status = 0;
  try {
    status = LivePreviewBench::runFromCommandLine(arguments);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  Application::exit(status);
}

// What a copy that found the lock taken tells the user; the tray is named only where
// there is one to look in.
std::string alreadyRunningMessage(bool windowShown, bool hasTray) {
  std::string message = "Quedra is already running for this user. ";
  // With the window shown and no tray the text reads "Quedra is already running for this user. Its
  // window is shown; this copy is exiting."
  if (windowShown)
    message += hasTray ? "Its window is shown, and it stays in the tray" : "Its window is shown";
  else
    message += hasTray ? "Use the running copy from the tray" : "The running copy did not answer";
  return message + "; this copy is exiting.\n";
}

}  // namespace

// Defaulted here because the header only forward-declares ReopenChannel, and the unique_ptr to it
// needs the complete type to be destroyed.
AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

// Must run before launching finishes: the user interface made in startMenuBarApplication and the
// self-test both take the main menu from menu_.
void AppDelegate::applicationWillFinishLaunching() { menu_ = AppMenu::make(*this); }

void AppDelegate::applicationDidFinishLaunching() {
  const auto arguments = processArguments();
  const auto options = LaunchOptions::parse(arguments);
  switch (options.mode) {
    case LaunchMode::selfTest:
      return Application::exit(selftest::SelfTestRunner::run(arguments, std::cout, std::cerr, this));
    case LaunchMode::evalTranscribe:
      return runEvalTranscribe(arguments);
    case LaunchMode::livePreviewBench:
      return runLivePreviewBench(arguments);
    case LaunchMode::renderIcon:
      return runRenderIcon(options.renderIconPath);
    case LaunchMode::captureProbe:
      return Application::exit(selftest::CaptureProbe::run(arguments, std::cout, std::cerr));
    case LaunchMode::menuBar:
      break;
  }
  // The probe has no case in the switch and arrives here as menuBar. When requested it ends the
  // process, so it has to come before the start below, which would claim the user's own lock.
  runOwnershipProbeIfRequested(arguments);
  startMenuBarApplication();
  // The controller is still empty when the start gave up because the lock was taken or could not
  // be claimed.
  if (controller_ && options.memoryBench) controller_->memory().startBench(options.memoryBenchSeconds);
}

void AppDelegate::runRenderIcon(const std::optional<std::string>& path) {
  if (!path) {
    std::fputs("Usage: Quedra --render-icon <path.iconset>\n", stderr);
    std::fflush(stderr);
    return Application::exit(2);
  }
  try {
    KeyMark::writeIconset(*path);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  Application::exit(0);
}

void AppDelegate::startMenuBarApplication() {
  // What a self-test that was killed left in the temporary directory.
  selftest::RunFolder::removeLeftovers();
  // The reopen socket is derived from this same path, so the copy holding the lock and a copy that
  // finds it taken meet at one socket.
  const auto lock = InstanceOwnership::defaultLockURL();
  auto acquisition = InstanceOwnership::acquire(lock);
  if (std::holds_alternative<InstanceOwnership::AlreadyRunning>(acquisition)) {
    // Asks the running copy to show its window; the answer changes only the wording, and the
    // status stays 0 either way.
    const bool shown = ReopenChannel::request(ReopenChannel::socketBeside(lock));
    std::fputs(alreadyRunningMessage(shown, Application::hasTray()).c_str(), stderr);
    std::fflush(stderr);
    return Application::exit(0);
  }
  if (const auto* failed = std::get_if<InstanceOwnership::Failed>(&acquisition)) {
    std::fprintf(stderr, "%s\n", failed->message.c_str());
    std::fflush(stderr);
    // Shown as well as printed, because a copy started from the desktop may have no terminal to
    // print to.
    Application::showAlert("Quedra cannot start dictation", failed->message);
    return Application::exit(1);
  }
  // The other two outcomes have returned, so this get cannot throw. The local keeps the lock
  // through the cleanup below and then hands it to the controller; released earlier, it would let
  // a second copy start recording among the files being removed.
  auto ownership = std::get<InstanceOwnership::Acquired>(std::move(acquisition)).ownership;
  // The only copy for this user now: a dictation file still here was left by a run that was
  // killed, and holds speech nobody will transcribe.
  for (const auto& left : dictation_files::removeLeftOver(platform::paths::temporary()))
    platform::Logger("local.quedra.app", "recording")
        .notice("Removed a recording an earlier run left: " + left.filename().string());
  std::shared_ptr<Updater> updater = SoftwareUpdater::makeIfConfigured(platform::BundleInfo::main());
  controller_ = std::make_shared<Controller>(nullptr, nullptr, std::move(updater));
  // Set before start, so that the controller has its user interface from its first step.
  controller_->services().userInterface =
      std::make_shared<QtUserInterface>(menu_.mainMenu, performStandardAction);
  controller_->start(std::move(ownership));
  // Another start of the application shows this copy's window; without a tray that is the
  // way back to it once closed.
  reopenChannel_ = ReopenChannel::listen(ReopenChannel::socketBeside(lock),
                                         [this, loop = controller_->services().mainLoop] {
                                           // Posted rather than called, so that the window is
                                           // touched on the main thread whatever thread the
                                           // channel calls back on.
                                           loop->post([this] { applicationShouldHandleReopen(false); });
                                         });
  // Prepares the capture layer only when microphone access is already granted.
  CaptureSessionRecording::warmUp(platform::pulse::captureAuthorization());
}

void AppDelegate::applicationWillTerminate() {
  // Dropped first, so that no later start asks for a window while the controller is being wound
  // down.
  reopenChannel_.reset();
  if (!controller_) return;
  controller_->dictation().cleanRecording();
  controller_->memory().stop();
}

void AppDelegate::adoptController(std::shared_ptr<Controller> controller) {
  controller_ = std::move(controller);
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
  if (controller_) controller_->windows().showSettings();
  return true;
}

void AppDelegate::showSettingsPage() {
  if (!controller_) return;
  // The page is set before the window is shown, so it does not open on another page first. A
  // reopen calls the same showSettings without setting a page.
  controller_->navigation.page.set(WindowPage::settings);
  controller_->windows().showSettings();
}

void AppDelegate::toggleSidebar() {
  if (controller_) controller_->windows().toggleSidebar();
}

}  // namespace quedra
