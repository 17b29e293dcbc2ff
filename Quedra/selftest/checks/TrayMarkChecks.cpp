/*
 * Moves one controller through four dictation phases and compares what the tray item holds after
 * each: icon, tooltip and title. No event loop turn runs between setting a phase and reading the
 * item, so the tray has to follow the change at once.
 */
#include "Quedra/selftest/checks/TrayMarkChecks.hpp"

#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/selftest/harness/WindowController.hpp"
#include "Quedra/ui/KeyMarkImages.hpp"
#include "Quedra/ui/TrayStatusItem.hpp"

namespace quedra::selftest {

void checkTrayMark(SelfTestRun& run) {
  TestController controller = makeWindowController(run);
  controller->statusMenu().start();
  auto* item = dynamic_cast<TrayStatusItem*>(controller->statusMenu().item());
  expect(item != nullptr, "The controller must put its mark in the tray");

  // Idle comes after recording and transcribing, so the rows also show that the listening key and
  // the ellipsis are taken away again.
  const struct {
    ControllerPhase phase;
    bool listening;
    const char* title;
  } rows[] = {
      {ControllerPhase::recording, true, ""},
      {ControllerPhase::transcribing, false, " \u2026"},
      {ControllerPhase::idle, false, ""},
      {ControllerPhase::loading, false, ""},
  };
  for (const auto& row : rows) {
    controller->phase.set(row.phase);
    const std::string phase = phaseText(row.phase);
    const QIcon& expected = row.listening ? KeyMark::listeningIcon() : KeyMark::idleIcon();
    // cacheKey identifies an icon's shared data, so equality means the very icon KeyMark hands
    // out, not one that looks alike.
    expect(item->icon().cacheKey() == expected.cacheKey(),
           "The tray mark shows the listening key only while listening (" + phase + ")");
    const QString name = KeyMark::imageDescription(row.listening);
    expect(item->toolTip() == name + QString::fromUtf8(row.title),
           "The tray mark says whether Quedra is listening (" + phase + ")" +
               got(item->toolTip().toStdString()));
    expect(item->title() == row.title,
           std::string("The tray title is \"") + row.title + "\" while " + phase + got(item->title()));
  }
  run.pass("tray mark follows the dictation phase");
}

}  // namespace quedra::selftest
