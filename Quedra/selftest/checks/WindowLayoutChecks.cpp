/*
 * Drives a main window through its pages and measures what it shows. One controller restores a
 * saved frame and closes its window; a second then walks the pages in a fixed order and finally
 * tries to shrink the window. Each step changes the controller or a store, calls pump, and only
 * then reads element frames or the window's size. The order matters: an empty page is checked
 * before its store is filled, and what the microphone and vocabulary steps change is put back or
 * cleared afterwards.
 */
#include "Quedra/selftest/checks/WindowLayoutChecks.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <cmath>

#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/PageProbe.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/selftest/harness/WindowController.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/VocabularyRuleTable.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "Quedra/ui/PresentedWindow.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

namespace layout = window_layout;

// Serves as the chosen device's display name and, with its suffix, as the exact label the Settings
// page is searched for.
constexpr const char* kLongMicrophone =
    "A USB audio interface with a deliberately long device name, input channels 1 and 2";

Size frameSize(const MainWindow& window) { return {window.frame().width, window.frame().height}; }

// The window's frame around the 640 by 520 content minimum.
Size minimumFrame(PresentedWindow& window) {
  // Whatever surrounds the central widget is added to the content minimum. With a window 560 high
  // around a central widget 530 high, the result is 520 + 560 - 530 = 550. The window needs a
  // central widget that has been laid out, or the difference means nothing.
  return {layout::kMainWindowMinimumContentSize.width + window.width() - window.centralWidget()->width(),
          layout::kMainWindowMinimumContentSize.height + window.height() - window.centralWidget()->height()};
}

std::optional<Point> hiddenOrigin() {
  std::vector<Rect> displays;
  for (const QScreen* screen : QGuiApplication::screens()) {
    // The conversions are spelled out because braces do not accept an int variable where a double
    // is wanted.
    const QRect g = screen->geometry();
    displays.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
  }
  return layout::hiddenOrigin(displays);
}

// A saved frame of 100 by 100 at the hidden origin must come back at the minimum.
void checkSavedFrameRestoration(SelfTestRun& run) {
  TestController controller = makeWindowController(run);
  controller->windows().showSettings();
  PresentedWindow* window = PageProbe::mainWindow(*controller);
  const auto origin = hiddenOrigin();
  const QScreen* screen = QGuiApplication::primaryScreen();
  expect(window && origin && screen, "Saved-frame restoration needs a window and display");
  // The random part keeps the key apart from frames saved by the application or by another run.
  const std::string key = "NSWindow Frame QuedraMinimumTest-" + platform::Uuid::random().string();
  const QRect area = screen->geometry();
  // Eight numbers: the frame's origin and size, then the screen's. On a 1920 by 1080 screen at 0,
  // 0 the text ends in "100 100 0 0 1920 1080". The origin goes through long because
  // std::to_string writes a double with six decimals.
  const std::string saved = std::to_string(long(origin->x)) + " " + std::to_string(long(origin->y)) +
                            " 100 100 " + std::to_string(area.x()) + " " + std::to_string(area.y()) + " " +
                            std::to_string(area.width()) + " " + std::to_string(area.height());
  platform::UserDefaults::standard().set(key, saved);
  // Added before the expectations below, so the removal is already arranged if one of them fails.
  // The key is captured by copy because the lambda can run after this function has returned.
  run.teardown.add([key] { platform::UserDefaults::standard().remove(key); });
  // Without this expectation a refused restore would leave the window at its ordinary size, and
  // the size check below would pass without having tested anything.
  expect(window->restoreFrame(key), "The undersized saved frame must actually restore");
  pump();
  const Size minimum = minimumFrame(*window);
  const Size restored = frameSize(*window);
  expect(restored.width >= minimum.width && restored.height >= minimum.height,
         "Restoring an undersized saved frame must enforce the minimum, got " + sizeText(restored));
  window->performClose();
  run.pass("window minimum — hosting layout, undersized resize, and saved-frame restoration");
}

// Includes the pump, so callers can read the page's elements straight away.
void showPage(TestController& controller, WindowPage page) {
  controller->navigation.page.set(page);
  pump();
}

// Twenty lines of text and long names for the application and the model strain the page in both
// directions. The date is fixed, so the entry does not depend on the clock.
HistoryEntry longHistoryEntry() {
  HistoryEntry entry;
  for (int i = 0; i < 20; ++i) entry.text += "A full transcript with punctuation and line breaks.\n";
  entry.date = kTestNow;
  entry.app =
      DestinationApp{"com.example.long-name", "A destination app with a deliberately long display name"};
  entry.wordCount = 180;
  entry.recordingDuration = 45.5;
  entry.model = "an-older-model-with-a-long-name";
  return entry;
}

// One to four dictations a day over forty days, from up to 36 applications.
void recordFortyDays(StatsStore& stats) {
  // Day 7 gives 7 % 4 = 3, so i runs from 0 to 3 and four entries go to app0-7 through app3-7,
  // each with the values 13024 and 1807. The forty days make 100 entries.
  for (int day = 0; day < 40; ++day) {
    for (int i = 0; i <= day % 4; ++i) {
      const DestinationApp app{"com.example.app" + std::to_string(i) + "-" + std::to_string(day % 9), "App"};
      const auto now = platform::Date::fromTimePoint(std::chrono::system_clock::now());
      // Day 0 is the present moment and each further day lies 86400 seconds earlier, so the
      // entries stay recent whenever the check runs.
      stats.record(12345 + 97 * day, 1800 + day, app,
                   platform::Date{now.secondsSinceReferenceDate - 86400.0 * day});
    }
  }
}

// The chosen microphone, missing from the list, must show whole with its suffix.
void checkLongMicrophoneName(TestController& controller) {
  PresentedWindow* window = PageProbe::mainWindow(*controller);
  expect(window != nullptr, "Settings must have its window");
  const auto frames = walkWindow(window, "Settings");
  const std::string name = std::string(kLongMicrophone) + " (not connected)";
  // Points into `frames`, which therefore has to stay alive until the last expectation has read
  // the element's size.
  const ElementFrame* found = nullptr;
  for (const auto& record : frames) {
    if (record.role == kRoleStaticText && record.label == name) {
      found = &record;
      break;
    }
  }
  expect(found != nullptr, "Settings must show the whole chosen microphone name '" + name + "'");
  // The needed width is measured from the font alone, not taken from the element, so a label that
  // was cut short cannot vouch for itself.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(12);
  const QFontMetricsF metrics(font);
  const double needed = metrics.horizontalAdvance(QString::fromStdString(name));
  const double lineHeight = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
  // Either of two shapes passes: an element taller than one and a half lines, taken as wrapped, or
  // one wide enough for a single line. With a line height of 15 anything above 22.5 counts as
  // wrapped; with a needed width of 500.7 a width of 499.5 is enough, which allows for rounding.
  expect(found->frame.height > 1.5 * lineHeight || found->frame.width >= std::floor(needed) - 0.5,
         "The Settings microphone name: '" + name + "' must show whole, needs " + numberText(needed) +
             " pt, has " + numberText(found->frame.width) + " pt");
}

// The first match in walk order wins when several buttons share a label; null means that none has
// it.
const ElementFrame* findButton(const std::vector<ElementFrame>& frames, const std::string& label) {
  for (const auto& record : frames)
    if (record.role == kRoleButton && record.label == label) return &record;
  return nullptr;
}

void checkEveryPage(SelfTestRun& run, TestController& controller, PageProbe& probe) {
  Controller& c = *controller;
  probe.checkLayout(
      c, {"Home", "Try it", "Home", {"Speak. Toggle. Paste.", "Global shortcut", "Automatically paste"}});
  showPage(controller, WindowPage::history);
  probe.checkLayout(c, {"Empty History", "No dictations yet", "History", {}});
  // Goes straight to the history store, so the Stats page is still empty when it is checked next.
  c.history().record(longHistoryEntry());
  pump();
  probe.checkLayout(c, {"Populated History", "Delete All", "History", {}});
  showPage(controller, WindowPage::stats);
  probe.checkLayout(c, {"Empty Stats", "No dictations yet", "Stats", {}});
  recordFortyDays(c.stats());
  pump();
  probe.checkLayout(c, {"Full Stats", "How time saved is counted", "Stats", {"No dictations yet"}});
  showPage(controller, WindowPage::settings);
  probe.checkLayout(c, {"Settings", "Global shortcut", "Settings", {}});

  // Only the built-in microphone is connected, which makes the device chosen on the next line a
  // missing one and brings up the "(not connected)" suffix.
  controller.devices->set({InputDevice{"built-in", "Built-in Microphone"}}, std::nullopt);
  c.microphones().choose(MicrophoneChoice::device(InputDevice{"quedra-self-test-long-mic", kLongMicrophone}));
  c.microphones().refreshInputDevices();
  pump();
  probe.checkLayout(c, {"Settings with a long microphone name", "Global shortcut", "Settings", {}});
  checkLongMicrophoneName(controller);
  // Returns to the system default and an empty device list, so the long name does not reach the
  // pages that follow.
  c.microphones().choose(MicrophoneChoice::systemDefault());
  controller.devices->set({}, std::nullopt);
  c.microphones().refreshInputDevices();
  pump();

  showPage(controller, WindowPage::models);
  probe.checkLayout(c, {"Models", "recommended", "Models", {}});

  // The first function finds nothing saved and the next two discard what they are given, so the
  // store starts empty and these rules are not saved. The rule table is the shared one, which is
  // why it is cleared at the end.
  VocabularyStore::Dependencies dependencies{[] { return std::optional<std::string>(); },
                                             [](const std::string&) {}, [](const auto&) {},
                                             VocabularyRuleTable::shared()};
  auto store = std::make_shared<VocabularyStore>(std::move(dependencies));
  store->add("an tropic", "Anthropic");
  store->add("open ai", "OpenAI");
  // The check keeps its own pointer to the store, so the deletion it requests below happens in the
  // store the page shows.
  c.replaceVocabulary(store);
  showPage(controller, WindowPage::vocabulary);
  probe.checkLayout(c, {"Vocabulary", "Matched phrases ignore capitalization", "Vocabulary", {}});
  // Index 1 is the rule added second, "open ai", which the expected question names.
  store->requestDelete(store->entries()[1].id);
  pump();
  probe.checkLayout(c, {"Vocabulary with a pending deletion", "Delete “open ai”?", "Vocabulary", {}});
  // Withdraws the question, so that editing starts from the ordinary page with both rules still
  // there.
  store->cancelDelete();
  pump();

  PresentedWindow* window = PageProbe::mainWindow(c);
  expect(window != nullptr, "Vocabulary must have its window");
  const ElementFrame* edit = findButton(walkWindow(window, "Vocabulary"), "Edit");
  expect(edit != nullptr, "Vocabulary must expose an Edit button");
  expect(pressElement(edit->element), "Vocabulary's Edit button must open its fields");
  pump();
  probe.checkLayout(c, {"Vocabulary while editing", "Save", "Vocabulary", {}});
  const ElementFrame* cancel = findButton(walkWindow(window, "Vocabulary while editing"), "Cancel");
  expect(cancel != nullptr, "Vocabulary must expose Cancel while editing");
  expect(pressElement(cancel->element), "Vocabulary's Cancel must leave editing");
  pump();
  run.pass(
      "Vocabulary input prompts — primary text and complete search/add/edit prompts at the minimum window "
      "size");
  VocabularyRuleTable::shared()->clearRules();
}

// The window refuses a 100 by 100 frame and stays at its minimum.
void checkUndersizedResize(TestController& controller) {
  showPage(controller, WindowPage::home);
  PresentedWindow* window = PageProbe::mainWindow(*controller);
  expect(window != nullptr, "The minimum-size check needs the settings window");
  pump();
  // Taken before the resize, so the expected size cannot be affected by the outcome.
  const Size minimum = minimumFrame(*window);
  window->resize(100, 100);
  pump();
  const Size size = frameSize(*window);
  expect(size.width >= minimum.width && size.height >= minimum.height,
         "An undersized resize must stop at the window's content minimum, got " + sizeText(size) +
             ", expected at least " + sizeText(minimum));
}

}  // namespace

void checkWindowLayout(SelfTestRun& run) {
  // Runs first with a controller of its own and closes its window, so the restored frame plays no
  // part in the page checks.
  checkSavedFrameRestoration(run);
  TestController controller = makeWindowController(run);
  controller->windows().showSettings();
  // Read before any page is set, since showPage would hide which page the window opened on.
  const WindowPage first = controller->navigation.page();
  expect(first == WindowPage::home, "The window opens on Home, got " + pageText(first));
  PageProbe probe;
  checkEveryPage(run, controller, probe);
  checkUndersizedResize(controller);
  if (MainWindow* window = controller->windows().settingsWindow()) window->performClose();
  run.pass("window layout — every page at the minimum window size keeps its elements within the window");
}

}  // namespace quedra::selftest
