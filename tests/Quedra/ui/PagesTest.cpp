// The main window's pages as widgets, off screen: what they show and enable for given
// controller state, and a PNG of each page in the light and the dark palette, written to
// the build folder for a person to look at.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/GlobalShortcut.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/selftest/harness/LayoutEvidence.hpp"
#include "Quedra/speech/LoadProgress.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/HomeView.hpp"
#include "Quedra/ui/MicrophonePicker.hpp"
#include "Quedra/ui/ModelRowView.hpp"
#include "Quedra/ui/ModelsView.hpp"
#include "Quedra/ui/SettingsCardsView.hpp"
#include "Quedra/ui/SettingsView.hpp"
#include "Quedra/ui/ShortcutCapture.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/stores/VocabularyTestSupport.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/Quedra/support/Doubles.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"
#include "tests/Quedra/support/TestOutputFolder.hpp"
#include "tests/Quedra/support/WidgetTexts.hpp"
#include "tests/Quedra/support/WindowBounds.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing::buttonTitled;
using testing::visibleTexts;

using Phase = Controller::Phase;

using selftest::appearancePalette;

// The palette belongs to the one QApplication the tests share, so it is set to light before each
// test and put back afterwards; otherwise a test that ends in dark would change the next one.
class PagesTest : public testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    testing::ensureQtApplication();
    QApplication::setPalette(appearancePalette(false));
    controller = makeController();
  }
  void TearDown() override {
    // The controller goes before the base fixture is torn down, since it works with the fixture's
    // clock, storages and loops until its end.
    controller.reset();
    QApplication::setPalette(appearancePalette(false));
    ControllerFixture::TearDown();
  }
  // Puts the controller in the state after a finished load without running a loader. The engine,
  // the chosen model and the loaded model are set together because the pages read them together.
  void loadParakeet() {
    controller->engine = std::make_shared<testing::SilentEngine>();
    controller->model.set("parakeet-tdt-0.6b-v3");
    controller->loadedModel.set("parakeet-tdt-0.6b-v3");
  }
  std::unique_ptr<Controller> controller;
};

TEST_F(PagesTest, SidebarListsThePagesInItsOrderAndSamplesMemoryOncePerRealChange) {
  SettingsView view(*controller, controller->navigation);
  view.resize(900, 700);
  const QStringList expected{"Home", "History", "Stats", "Models", "Vocabulary", "Settings"};
  ASSERT_EQ(view.sidebar()->count(), expected.size());
  // The rows used as numbers further down follow from this order: 3 is Models and 5 is Settings.
  for (int row = 0; row < expected.size(); ++row) EXPECT_EQ(view.sidebar()->item(row)->text(), expected[row]);
  EXPECT_EQ(view.sidebar()->currentRow(), 0);
  EXPECT_NE(dynamic_cast<HomeView*>(view.pageView()), nullptr);
  EXPECT_GE(view.sidebar()->minimumWidth(), 200);
  EXPECT_LE(view.sidebar()->maximumWidth(), 280);

  // The store announces every assignment; only a real change swaps the page and asks
  // the controller to re-evaluate memory sampling. Models with a loaded engine samples.
  loadParakeet();
  controller->navigation.page.set(WindowPage::home);
  // Home was already the page, so the assignment above was no change. Sampling stays off although
  // an engine is now loaded.
  EXPECT_FALSE(controller->memory().isSampling());
  // Selection is checked in both directions: here a sidebar row sets the navigation's page, and
  // below the navigation's page moves the sidebar row.
  view.sidebar()->setCurrentRow(3);
  EXPECT_EQ(controller->navigation.page(), WindowPage::models);
  EXPECT_NE(dynamic_cast<ModelsView*>(view.pageView()), nullptr);
  controller->navigation.page.set(WindowPage::settings);
  EXPECT_EQ(view.sidebar()->currentRow(), 5);
  EXPECT_NE(dynamic_cast<SettingsCardsView*>(view.pageView()), nullptr);
  // Kept only to compare identity: assigning the same page again must leave this very widget in
  // place.
  QWidget* settings = view.pageView();
  controller->navigation.page.set(WindowPage::settings);
  EXPECT_EQ(view.pageView(), settings) << "the same page is not built again";
  controller->navigation.page.set(WindowPage::history);
  EXPECT_EQ(view.pageTitleShown(), "History");
}

// One button in the band over the sidebar hides it and brings it back; it stays while the
// sidebar is hidden, and the page then starts below it rather than under it.
TEST_F(PagesTest, SidebarToggleHidesAndShowsTheSidebarFromTheTopBand) {
  SettingsView view(*controller, controller->navigation);
  view.resize(900, 700);
  view.show();
  // The layout runs when the posted events are handled, so the geometry below is meaningful only
  // after this call.
  QApplication::processEvents();
  QToolButton* toggle = view.sidebarToggle();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->accessibleName(), "Hide Sidebar");
  // Taken while the sidebar is visible: the button must fit inside the top band and within the
  // sidebar's width.
  const QRect band = toggle->geometry();
  EXPECT_LE(band.bottom(), SettingsView::kTopBand);
  EXPECT_GE(view.sidebar()->viewport()->geometry().top(), SettingsView::kTopBand)
      << "rows start below the toggle";
  EXPECT_LE(band.right(), view.sidebar()->width());

  toggle->click();
  QApplication::processEvents();
  EXPECT_TRUE(view.sidebar()->isHidden());
  EXPECT_TRUE(toggle->isVisible());
  EXPECT_EQ(toggle->accessibleName(), "Show Sidebar");
  // Page positions are mapped to the view's coordinates. With the sidebar hidden the page starts
  // below the band, and once it is back the page starts at 0 again.
  EXPECT_GE(view.pageView()->mapTo(&view, QPoint(0, 0)).y(), SettingsView::kTopBand);

  // This static way in must change the same state as the button, whose accessible name therefore
  // follows here too.
  EXPECT_TRUE(SettingsView::toggleSidebar(&view)) << "the View menu's way";
  QApplication::processEvents();
  EXPECT_FALSE(view.sidebar()->isHidden());
  EXPECT_EQ(toggle->accessibleName(), "Hide Sidebar");
  EXPECT_EQ(view.pageView()->mapTo(&view, QPoint(0, 0)).y(), 0);
}

// Pages the view replaced go with it at the latest, also where no event loop ever runs their
// deferred deletion: a page left over went on reacting to the application (its activation)
// with a controller it outlived.
TEST_F(PagesTest, ReplacedPagesGoWithTheView) {
  // A QPointer becomes null when its widget is destroyed, so these pointers can be examined after
  // the view is gone. No events are processed in this test, so a deletion that waits for the event
  // loop would leave them set.
  std::vector<QPointer<QWidget>> replaced;
  {
    SettingsView view(*controller, controller->navigation);
    // The view starts on Home, so going to Models first makes each step a real change. The pages
    // replaced are Home, Models and Settings, in that order.
    for (WindowPage page : {WindowPage::models, WindowPage::settings, WindowPage::home}) {
      replaced.emplace_back(view.pageView());
      controller->navigation.page.set(page);
      EXPECT_NE(view.pageView(), replaced.back().data());
    }
  }
  for (const auto& page : replaced) EXPECT_TRUE(page.isNull());
}

TEST_F(PagesTest, HomeShowsTheChecklistUntilEverythingIsDone) {
  HomeView home(*controller, controller->history(), controller->navigation);
  home.resize(640, 900);
  QStringList texts = visibleTexts(home);
  for (const char* text :
       {"Home", "No model loaded \u00B7 choose one on Models", "Set up", "Microphone access",
        "Allow microphone", "Keystrokes for automatic paste", "Open Models", "Start at login", "Try it",
        "Press Ctrl+Alt+Space and say something. Your words appear here."})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text << "\n" << texts.join("|").toStdString();
  EXPECT_FALSE(texts.contains("Choose another shortcut"));
  EXPECT_FALSE(texts.join("|").contains("Accessibility")) << "X11 has no such permission to open";

  buttonTitled(home, "Open Models")->click();
  EXPECT_EQ(controller->navigation.page(), WindowPage::models);

  // With access denied, asking again is no use, so the row must lead to the system's microphone
  // settings instead.
  controller->microphone.set(MicrophoneAccess::denied);
  EXPECT_NE(buttonTitled(home, QString::fromUtf8("Open Microphone settings\u2026")), nullptr);

  // Everything done: the set-up block and its switch are gone; a new transcript shows
  // without leaving the page.
  loadParakeet();
  controller->microphone.set(MicrophoneAccess::granted);
  controller->accessibilityTrusted.set(true);
  HistoryEntry entry;
  entry.text = "the newest words";
  controller->history().record(entry);
  texts = visibleTexts(home);
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Ready \u00B7 Parakeet v3 \u00B7 Ctrl+Alt+Space to dictate")));
  EXPECT_TRUE(texts.contains("the newest words"));
  EXPECT_FALSE(texts.contains("Set up"));
  EXPECT_FALSE(texts.contains("Start at login"));

  // The last value marks the shortcut as in use by another app. The offer to choose another must
  // appear even though the set-up block is already gone.
  controller->shortcutProblem.set(ShortcutProblem{Shortcut::defaultShortcut(), std::nullopt, true});
  QPushButton* choose = buttonTitled(home, "Choose another shortcut");
  ASSERT_NE(choose, nullptr);
  choose->click();
  EXPECT_EQ(controller->navigation.page(), WindowPage::settings);
  // The button does two things: it opens Settings and starts the capture there, so the user need
  // not press the shortcut button as well.
  EXPECT_TRUE(controller->capturingShortcut());
}

// A store that cannot save shows on Home under the status line, in the store's words,
// while Home is shown; the change is kept, and the notice goes once a later change saves it.
// A warning naming a long path wraps inside it: one unbroken line would widen the page past
// its window and cut every line of it off at the window's edge. It still says the path as given.
TEST_F(PagesTest, AWarningNamingALongPathWrapsInsideThePath) {
  // The path has no spaces, so wrapping between words alone could not break it.
  const QString path =
      "/home/someone/.config/Quedra/defaults.json.damaged-1314613D-2EDD-4AC6-9E48-99618688BC89";
  BrandWarning warning("Your settings file was damaged and is kept as " + path + ".");
  EXPECT_EQ(warning.message(), "Your settings file was damaged and is kept as " + path + ".");
  warning.resize(260, 200);
  warning.show();
  testing::processQtEvents();
  // A stretch of text that cannot be broken would push the minimum width beyond 260, the width the
  // warning was given.
  EXPECT_LE(warning.minimumSizeHint().width(), 260);
  EXPECT_EQ(visibleTexts(warning), QStringList{warning.message()});
}

// A failed switch that brought the previous model back: Home is ready with it and says why.
TEST_F(PagesTest, HomeSaysWhichModelIsBackAfterAFailedSwitch) {
  HomeView home(*controller, controller->history(), controller->navigation);
  home.resize(640, 900);
  controller->engine = std::make_shared<testing::SilentEngine>();
  // The loaded model and the failed one differ: the engine in use is Parakeet, while the failure
  // names the model that was asked for. Home has to tell both in one line.
  controller->loadedModel.set("parakeet-tdt-0.6b-v3");
  controller->loadFailure.set(
      ModelLoadFailure{"openai_whisper-large-v3-v20240930_turbo",
                       "Failed to convert openai/whisper-large-v3-turbo: the converter was "
                       "stopped by the system"});
  home.show();
  testing::processQtEvents();
  const QStringList shown = visibleTexts(home);
  EXPECT_TRUE(shown.contains(
      QString::fromUtf8("Large v3 Turbo could not be loaded \u00B7 Parakeet v3 is in use again")))
      << shown.join("|").toStdString();
  EXPECT_FALSE(shown.join("|").contains("No model loaded"));
  ASSERT_TRUE(home.grab().toImage().save(testing::pageRenderFolder() + "/Home-after-a-failed-switch.png"));

  // Clearing the failure alone must remove the line; the loaded model is not touched.
  controller->loadFailure.set(std::nullopt);
  testing::processQtEvents();
  EXPECT_FALSE(visibleTexts(home).join("|").contains("could not be loaded"));
}

TEST_F(PagesTest, HomeSaysUnderTheStatusLineWhatAStoreCouldNotSave) {
  HomeView home(*controller, controller->history(), controller->navigation);
  home.resize(640, 900);
  home.show();
  testing::processQtEvents();
  // The visible text that says something is not saved; empty when none does.
  const auto notice = [&] {
    for (const auto& shown : visibleTexts(home))
      if (shown.contains(" saved. ")) return shown.toStdString();
    return std::string();
  };
  EXPECT_EQ(notice(), "");

  // The settings cannot be refused through a test double as the other stores can, so their case
  // breaks the real folder that holds the defaults file.
  const auto settingsFolder = platform::UserDefaults::standard().file().parent_path();
  // The store's write function holds this by reference, so the test can switch refusal on and off
  // after the controller has been given the store.
  bool vocabularyRefuses = false;
  auto refusingVocabulary = std::make_shared<VocabularyStore>(VocabularyStore::Dependencies{
      [] { return std::optional<std::string>(); },
      [&](const std::string&) {
        if (vocabularyRefuses) throw std::runtime_error("the disk is full");
      },
      [](const VocabularyPersistenceDiagnostic&) {}, std::make_shared<testing::FakeRuleTable>()});
  // One store's way to fail and recover. `setRefusing` breaks or mends its saving, `change` makes
  // a change that has to be saved, and `told` is how the notice must begin. The round number keeps
  // the two changes different.
  struct Case {
    const char* what;
    std::function<void(bool refuse)> setRefusing;
    std::function<void(int round)> change;
    std::string told;
  };
  const Case cases[] = {
      {"History", [&](bool refuse) { historyStorage->refuses = refuse; },
       [&](int round) {
         HistoryEntry entry;
         entry.text = "words " + std::to_string(round);
         controller->history().record(entry);
       },
       "History could not be saved. 1 dictation is kept until Quedra quits and saved with the next one. (the "
       "disk "
       "is full)"},
      {"Stats", [&](bool refuse) { statsStorage->refuses = refuse; },
       [&](int) { controller->stats().record(3, 1.0, std::nullopt, clock->now()); },
       "Stats could not be saved. The counts are kept until Quedra quits and saved with the next dictation. "
       "(the "
       "disk is full)"},
      {"the settings, a file standing where their folder should be",
       [&](bool refuse) {
         // Clears whatever stands at the path, folder or file. With a file left in its place
         // nothing can be written below it, hence "Not a directory"; without one the folder can be
         // created again at the next save.
         std::filesystem::remove_all(settingsFolder);
         if (refuse) testing_support::writeFile(settingsFolder, "not a folder");
       },
       [&](int round) { controller->autoPaste.set(round % 2 == 0); },
       "Settings are not saved. Your changes, Vocabulary included, are kept until Quedra quits; the next "
       "change "
       "tries to save them again. (cannot write " +
           platform::UserDefaults::standard().file().string() + ": Not a directory)"},
      {"Vocabulary", [&](bool refuse) { vocabularyRefuses = refuse; },
       [&](int round) { refusingVocabulary->add("phrase " + std::to_string(round), "written"); },
       "Vocabulary is not saved. Your entries work until Quedra quits; the next change tries to save them "
       "again. "
       "(the disk is full)"},
  };
  // Must come before the loop, so that the Vocabulary case changes the same store that Home is
  // watching.
  controller->replaceVocabulary(refusingVocabulary);
  for (const auto& [what, setRefusing, change, told] : cases) {
    setRefusing(true);
    change(1);
    testing::processQtEvents();
    // rfind with position 0 can match only at the start, so this asks whether the notice begins
    // with the expected text.
    EXPECT_EQ(notice().rfind(told, 0), 0u) << what << ": " << notice();
    // Mending the store does not clear the notice by itself; the change after it, which saves,
    // does.
    setRefusing(false);
    change(2);
    testing::processQtEvents();
    EXPECT_EQ(notice(), "") << what;
  }
  // The Settings page, which made the settings' change, says so too.
  {
    // Both pages are alive here and must tell of the same failure, then drop it after the same
    // successful save.
    SettingsCardsView settings(*controller);
    settings.show();
    const auto tellsSettings = [&] {
      return visibleTexts(settings).join("|").contains("Settings are not saved. ");
    };
    EXPECT_FALSE(tellsSettings());
    std::filesystem::remove_all(settingsFolder);
    testing_support::writeFile(settingsFolder, "not a folder");
    controller->autoPaste.set(false);
    testing::processQtEvents();
    EXPECT_TRUE(tellsSettings()) << visibleTexts(settings).join("|").toStdString();
    EXPECT_TRUE(notice().starts_with("Settings are not saved")) << notice();
    // Only the file in the way is removed. The next save has to create the folder itself.
    std::filesystem::remove(settingsFolder);
    controller->autoPaste.set(true);
    testing::processQtEvents();
    EXPECT_FALSE(tellsSettings());
    // A second UserDefaults on the same file reads what reached the disk, not the value kept in
    // memory.
    EXPECT_EQ(platform::UserDefaults(platform::UserDefaults::standard().file()).boolean("autoPaste"), true);
  }
  // The refused change and the one after it both count: two history entries, and two dictations on
  // the first day read back by a new StatsStore.
  EXPECT_EQ(controller->history().entries().size(), 2u);
  EXPECT_EQ(historyStorage->memory.load()->size() > 0, true);
  EXPECT_EQ(StatsStore(statsStorage).days().front().dictations, 2);

  // A failure while another page shows is there when Home is shown again.
  home.hide();
  historyStorage->refuses = true;
  HistoryEntry unseen;
  controller->history().record(unseen);
  // Refusal ends here, but no change follows that could save the entry, so the failure still
  // stands when Home comes back.
  historyStorage->refuses = false;
  home.show();
  testing::processQtEvents();
  EXPECT_EQ(notice().rfind("History could not be saved", 0), 0u) << notice();
}

// Each set-up row's circle sits level with its title, whether or not a button makes the
// row taller.
TEST_F(PagesTest, HomeChecklistCirclesSitBesideTheirTitles) {
  HomeView home(*controller, controller->history(), controller->navigation);
  home.resize(640, 900);
  home.show();
  int rows = 0;
  for (QLabel* mark : home.findChildren<QLabel*>()) {
    // An open step is found by its circle's accessible name, because the circle is told apart from
    // the title by nothing else the test can read.
    if (mark->accessibleName() != "Not done" || !mark->isVisibleTo(&home)) continue;
    QLabel* title = nullptr;
    // The title is the other label with text directly in the same row; labels nested deeper are
    // left out.
    for (QLabel* sibling : mark->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (sibling != mark && !sibling->text().isEmpty()) title = sibling;
    ASSERT_NE(title, nullptr);
    SCOPED_TRACE(title->text().toStdString());
    ++rows;
    const int markCentre = mark->mapTo(&home, mark->rect().center()).y();
    const int titleCentre = title->mapTo(&home, title->rect().center()).y();
    // Centres are whole pixels, so labels of odd and even height can differ by one and still be
    // level.
    EXPECT_LE(std::abs(markCentre - titleCentre), 1);
  }
  // Guards the loop above, which would pass without checking anything if no circle were found. No
  // step is done at the start, so every item must have one.
  EXPECT_EQ(rows, static_cast<int>(HomeState::kItems.size()));
}

// Under Wayland the page says once which applications the shortcut and the paste reach and
// how to get an X11 session; in an X11 session it says nothing of the kind.
TEST_F(PagesTest, HomeSaysOnceWhatAWaylandSessionLeavesOut) {
  for (const bool session : {true, false}) {
    SCOPED_TRACE(session ? "Wayland" : "X11");
    // The flag is set before the view is built, and each session gets a view of its own.
    wayland = session;
    HomeView home(*controller, controller->history(), controller->navigation);
    home.resize(640, 900);
    home.show();
    int notes = 0;
    for (const QString& line : visibleTexts(home)) {
      if (!line.contains("Wayland")) continue;
      // Counting the lines that name Wayland catches a repeated note, and requiring the three
      // parts in the same line catches one that was split up.
      ++notes;
      for (const char* part : {"X11 programs (through XWayland)", "not in Wayland-native ones",
                               "log out and choose an X11 session on the login screen"})
        EXPECT_TRUE(line.contains(part)) << part;
    }
    EXPECT_EQ(notes, session ? 1 : 0);
    // The rest of the page is drawn as in any session.
    controller->changed.emit();
    // The emit makes the page update itself, which must not add a second note.
    EXPECT_EQ(visibleTexts(home).filter("Wayland").size(), session ? 1 : 0) << "still once after a change";
  }
}

TEST_F(PagesTest, SettingsCardsFollowThePhaseCaptureAndStartAtLogin) {
  SettingsCardsView page(*controller);
  page.resize(640, 1200);
  page.show();
  QStringList texts = visibleTexts(page);
  for (const char* text :
       {"Settings", "Shortcut", "Recording", "Paste", "App", "Global shortcut", "Ctrl+Alt+Space",
        "Microphone", "Paste rules",
        "Terminals get the keys they paste with: Shift+Insert in xterm and rxvt, Ctrl+Shift+V in "
        "the others.",
        "Open Quedra when you log in to this computer."})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  // The hint belongs to capturing and must be absent until the shortcut button is pressed.
  EXPECT_FALSE(texts.contains(QString::fromUtf8("Include Ctrl, Alt or Super. Escape cancels.")));
  // The row says what is checked: whether the X server takes the paste keystroke.
  controller->accessibilityTrusted.set(false);
  EXPECT_TRUE(visibleTexts(page).contains(
      QString::fromUtf8("The X server has no XTEST extension: Quedra copies, you press Ctrl+V")));
  controller->accessibilityTrusted.set(true);
  EXPECT_TRUE(
      visibleTexts(page).contains(QString::fromUtf8("The X server accepts Quedra\u2019s Ctrl+V (XTEST)")));
  EXPECT_TRUE(visibleTexts(page).contains("Paste keystrokes"));
  EXPECT_FALSE(visibleTexts(page).join("|").contains("Accessibility")) << "X11 has no such permission";

  QPushButton* shortcut = buttonTitled(page, "Ctrl+Alt+Space");
  ASSERT_NE(shortcut, nullptr);
  // The shortcut may change only while idle. The same button pointer is used throughout, so the
  // card has to update this button and not replace it.
  for (Phase phase : {Phase::loading, Phase::requesting, Phase::recording, Phase::transcribing}) {
    controller->phase.set(phase);
    EXPECT_FALSE(shortcut->isEnabled());
  }
  controller->phase.set(Phase::idle);
  shortcut->click();
  EXPECT_TRUE(controller->capturingShortcut());
  EXPECT_EQ(shortcut->text(), QString::fromUtf8("Press shortcut\u2026"));
  EXPECT_TRUE(visibleTexts(page).contains(QString::fromUtf8("Include Ctrl, Alt or Super. Escape cancels.")));
  ASSERT_NE(page.capture(), nullptr);
  // Capturing and watching the keyboard must go together: the watch starts with the capture here
  // and ends with it below.
  EXPECT_TRUE(page.capture()->isWatching());

  // A problem row shows its button only while not capturing.
  controller->shortcutProblem.set(ShortcutProblem{Shortcut::defaultShortcut(), std::nullopt, true});
  EXPECT_EQ(buttonTitled(page, "Choose another shortcut"), nullptr);
  controller->capturingShortcut.set(false);
  EXPECT_NE(buttonTitled(page, "Choose another shortcut"), nullptr);
  EXPECT_FALSE(page.capture()->isWatching());

  controller->launchAtLogin.set(LaunchAtLoginState::needsApproval);
  EXPECT_TRUE(visibleTexts(page).contains("Needs approval in the desktop's settings"));
  auto boxes = page.findChildren<QCheckBox*>();
  // The boxes come in the order the page holds them, automatic paste first and start at login
  // second, and the checks below rely on it.
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[0]->isChecked()) << "automatic paste";
  EXPECT_TRUE(boxes[1]->isChecked()) << "start at login waiting for approval shows on";
  boxes[0]->click();
  EXPECT_FALSE(controller->autoPaste());
}

TEST_F(PagesTest, CaptureFromChooseAnotherShortcutSaysWhy) {
  SettingsCardsView page(*controller);
  page.resize(640, 1200);
  page.show();
  Shortcut alt = Shortcut::defaultShortcut();
  alt.label = "\u2325Space";
  const QString why = "Alt+Space is in use by another app. Press the keys you want to use instead.";
  // The reason is expected only when the shortcut is taken and the capture began from "Choose
  // another shortcut". The other two rows each lack one of these conditions.
  struct Case {
    const char* name;
    bool inUse;
    bool fromChooseAnother;
    bool explained;
  };
  for (const Case& c : {Case{"taken, chosen from the menu", true, true, true},
                        Case{"taken, capture from the card's button", true, false, false},
                        Case{"failed otherwise, chosen from the menu", false, true, false}}) {
    SCOPED_TRACE(c.name);
    controller->shortcutProblem.set(ShortcutProblem{alt, std::nullopt, c.inUse});
    if (c.fromChooseAnother) {
      // Takes the menu's route into the capture, while the other branch presses the card's own
      // button. Both end up capturing.
      controller->globalShortcut().chooseAnother();
    } else {
      buttonTitled(page, "Ctrl+Alt+Space")->click();
    }
    ASSERT_TRUE(controller->capturingShortcut());
    EXPECT_EQ(visibleTexts(page).contains(why), c.explained);
    // Capture must be off again before the next round, or the ASSERT above would hold without the
    // round having started anything.
    controller->capturingShortcut.set(false);
    EXPECT_FALSE(visibleTexts(page).contains(why)) << "gone when capture ends";
  }
}

TEST_F(PagesTest, MicrophonePickerKeepsAnUnpluggedChoiceAndSwitchesToNarrow) {
  const InputDevice usb{"usb-1", "USB Mic"}, desk{"desk-2", "Desk Mic"};
  controller->microphones().preference().set(MicrophoneChoice::device(usb));
  // Only the desk microphone is connected while the saved choice is the USB one, so the picker has
  // to add a row for a device it cannot see.
  controller->connectedInputDevices.set({desk});
  MicrophonePicker picker(*controller, controller->microphones().preference());
  QComboBox* box = picker.picker();
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), "System default");
  EXPECT_EQ(box->itemText(1), "Desk Mic");
  EXPECT_EQ(box->itemText(2), "USB Mic (not connected)");
  EXPECT_EQ(box->currentIndex(), 2);

  // Plugging the device in must reuse its row: still three items and the same one selected, with
  // the "(not connected)" note gone.
  controller->connectedInputDevices.set({desk, usb});
  EXPECT_EQ(box->count(), 3);
  EXPECT_EQ(box->currentIndex(), 2);
  EXPECT_EQ(box->itemText(2), "USB Mic");

  // Emitting `activated` stands in for a choice by the user. Qt does not emit it when the index is
  // changed from code, so setCurrentIndex would not do here.
  box->activated(0);
  EXPECT_TRUE(controller->microphones().preference().choice().isSystemDefault());
  EXPECT_EQ(box->currentIndex(), 0);

  picker.show();
  picker.resize(600, 80);
  EXPECT_FALSE(picker.isNarrow());
  // In a narrow space the picker changes its layout and names the choice in a label of its own,
  // which the next checks read.
  picker.resize(150, 160);
  EXPECT_TRUE(picker.isNarrow());
  EXPECT_EQ(picker.chosenTitle()->text(), "System default");

  // The picker's own option is stored, and a restart reads it back.
  box->activated(1);
  EXPECT_EQ(picker.chosenTitle()->text(), "Desk Mic");
  // The choice is stored as identifier and name together. The name is what lets an unplugged
  // device still be shown.
  EXPECT_EQ(platform::UserDefaults::standard().dictionary("microphone"),
            (platform::DefaultsDictionary{{"uniqueID", "desk-2"}, {"name", "Desk Mic"}}));
  // A newly made preference has no memory of the choice, so it can only come from the stored
  // defaults.
  EXPECT_EQ(MicrophonePreference::production()->choice(), MicrophoneChoice::device(desk));
}

TEST_F(PagesTest, ModelsPageShowsCardStatesNoticeAndMemory) {
  controller->model.set("parakeet-tdt-0.6b-v3");
  {
    // Selected on a first start but not loaded: the card offers to load it.
    ModelsView idle(*controller);
    EXPECT_NE(idle.rows()[0]->state(), ModelRowState::active);
  }
  // From here the selected and the loaded model agree, and that makes the card active; the block
  // above had only the selection.
  controller->loadedModel.set("parakeet-tdt-0.6b-v3");
  ModelsView page(*controller);
  page.resize(640, 1000);
  ASSERT_EQ(page.rows().size(), 2u);
  ModelRowView& parakeet = *page.rows()[0];
  ModelRowView& whisper = *page.rows()[1];
  EXPECT_EQ(parakeet.state(), ModelRowState::active);
  EXPECT_NE(whisper.state(), ModelRowState::active);
  QStringList texts = visibleTexts(page);
  EXPECT_TRUE(texts.contains("Active"));
  EXPECT_TRUE(texts.contains("Download and use"));
  // Contains compares whole labels, so "Download and use" does not count as "Download" or "Use".
  EXPECT_FALSE(texts.contains("Use") || texts.contains("Download"))
      << "the button says it; no caption repeats it";
  EXPECT_FALSE(texts.contains("Language"));
  EXPECT_FALSE(page.notice()->isVisibleTo(&page));

  whisper.detailsToggle()->click();
  EXPECT_TRUE(whisper.showingDetails());

  controller->phase.set(Phase::recording);
  // The button is usable only if it is enabled and visible and its row and the row's container are
  // enabled. While recording at least one of these must fail, whichever level does the blocking.
  EXPECT_FALSE(whisper.useButton()->isEnabled() && whisper.useButton()->isVisibleTo(&page) &&
               whisper.isEnabled() && whisper.parentWidget()->isEnabled());
  controller->phase.set(Phase::idle);

  // Selects an id that is not among the two rows. Parakeet is still the loaded model, yet its card
  // stops being active because the selection no longer matches, so both cards offer "Download and
  // use".
  controller->model.set("openai_whisper-tiny.en");
  auto* warning = page.notice();
  EXPECT_TRUE(warning->isVisibleTo(&page));
  EXPECT_EQ(
      warning->message(),
      QString::fromUtf8("\u201Copenai_whisper-tiny.en\u201D is no longer offered. Choose a supported model "
                        "below. Your saved choice is unchanged \u2014 use a model below to load it."));
  EXPECT_EQ(visibleTexts(page).count("Download and use"), 2);

  controller->appMemory.set(MemoryReading::unavailable());
  EXPECT_TRUE(visibleTexts(page).contains(QString::fromUtf8("Quedra memory usage \u00B7 unavailable")));
}

// A set converted from the command line while the page is open shows once the user
// comes back to the window.
TEST_F(PagesTest, ModelsPageLooksAtTheDiskAgainWhenItsWindowIsActivated) {
  ModelsView page(*controller);
  const QString fetch = "Download and use",
                installed = QString::fromUtf8("On this computer \u00B7 no download needed");
  ASSERT_EQ(visibleTexts(page).count(fetch), 2);
  EXPECT_EQ(visibleTexts(page).count(installed), 0);
  const testing_support::TemporaryDirectory set;
  // The files are empty: for the page to call the set installed, it is enough that these three
  // stages each hold both files.
  for (const char* stage : {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc", "TextDecoder.mlmodelc"})
    for (const char* file : {"model.pt", "model.json"}) testing_support::writeFile(set / stage / file, "");
  // Points the app to the set by a stored path. Writing it sends the page no signal, so the page
  // still shows the old offer until it looks again.
  platform::UserDefaults::standard().set("modelPath.openai_whisper-large-v3-v20240930_turbo",
                                         set.path().string());
  EXPECT_EQ(visibleTexts(page).count(fetch), 2) << "nothing told the page yet";
  QEvent activate(QEvent::WindowActivate);
  // sendEvent delivers at once, so the page has looked at the disk again by the time the next line
  // reads it.
  QApplication::sendEvent(&page, &activate);
  EXPECT_EQ(visibleTexts(page).count(fetch), 1);
  EXPECT_EQ(visibleTexts(page).count("Use this model"), 1);
  // The model on disk no longer offers its download size.
  const QStringList whisper = visibleTexts(*page.rows()[1]);
  EXPECT_TRUE(whisper.contains(installed)) << whisper.join("|").toStdString();
  for (const QString& line : whisper) EXPECT_FALSE(line.contains("one-time download")) << line.toStdString();
  EXPECT_FALSE(visibleTexts(*page.rows()[0]).contains(installed));
}

// A download that fails: the card shows the model downloading with its progress and what
// the loader does, then the failure with its reason and a Retry that starts again.
TEST_F(PagesTest, ModelsCardShowsADownloadThenItsFailure) {
  ModelsView page(*controller);
  page.resize(640, 1000);
  ModelRowView& parakeet = *page.rows()[0];
  auto* bar = parakeet.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  const std::string reason = "Failed to download parakeet-tdt-0.6b-v3.nemo: Couldn't connect to server";
  QStringList during;
  bool barShown = false;
  int barValue = -1;
  int loads = 0;
  // The fake loader does not run on the click but when `background` is run. It keeps what the card
  // showed halfway in variables outside, because the card has changed again by the time the test
  // can check.
  controller->services().modelLoader =
      [&](const std::string&, std::function<void(const std::string&)> progress,
          std::function<void(double)> fraction) -> std::shared_ptr<TranscriptionEngine> {
    ++loads;
    progress("Downloading Parakeet\u2026 25%");
    fraction(0.25);
    // The reports reach the page while the loader still works.
    loop->runPending();
    during = visibleTexts(parakeet);
    barShown = bar->isVisibleTo(&parakeet);
    // Turned into a percentage so that the bar's own range does not matter. A maximum of 0 is Qt's
    // busy bar without a value and gives -1, which no expectation accepts.
    barValue = bar->maximum() > 0 ? bar->value() * 100 / bar->maximum() : -1;
    // The loader reports failure by throwing, and the message must reach the card word for word.
    throw std::runtime_error(reason);
  };
  QPushButton* download = buttonTitled(parakeet, "Download and use");
  ASSERT_NE(download, nullptr);
  download->click();
  // The loader has not started yet; the click alone must put the card into its downloading state.
  EXPECT_TRUE(visibleTexts(parakeet).contains(QString::fromUtf8("Downloading\u2026")));
  background->runAll();
  EXPECT_TRUE(during.contains(QString::fromUtf8("Downloading\u2026"))) << during.join("|").toStdString();
  EXPECT_TRUE(during.contains(QString::fromUtf8("Downloading Parakeet\u2026 25%")));
  EXPECT_FALSE(during.contains("Active"));
  EXPECT_TRUE(barShown);
  EXPECT_EQ(barValue, 25);

  // The loader's result is handed back through the main loop, so the failure shows only after
  // this.
  loop->runPending();
  const QStringList after = visibleTexts(parakeet);
  EXPECT_TRUE(after.contains(QString::fromStdString("Download failed\n" + reason)))
      << after.join("|").toStdString();
  EXPECT_FALSE(bar->isVisibleTo(&parakeet));
  EXPECT_FALSE(visibleTexts(*page.rows()[1]).join("|").contains("failed")) << "only the failed model's card";
  QPushButton* retry = buttonTitled(parakeet, "Retry");
  ASSERT_NE(retry, nullptr);
  retry->click();
  background->runAll();
  loop->runPending();
  // One load from the first click and one from Retry, which must really start the loader again.
  EXPECT_EQ(loads, 2);
}

// A first load as a user meets it: the card follows the phases as they are, the download
// with its size and time left, the conversion and the load each with a bar of its own, and
// the last one takes its model out of the download offer. Each phase's card is rendered.
TEST_F(PagesTest, ModelsCardShowsEachPhaseOfAFirstLoad) {
  const QString out = testing::pageRenderFolder();
  ModelsView page(*controller);
  page.resize(640, 1000);
  ModelRowView& parakeet = *page.rows()[0];
  auto* bar = parakeet.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  // The card as it stood in one phase: its visible texts and the bar's position in percent.
  struct Seen {
    QStringList texts;
    int percent;
  };
  std::vector<Seen> seen;
  // A clock the test moves by hand. The report reads it by reference, so the time left can be
  // worked out without waiting.
  auto now = std::chrono::steady_clock::time_point();
  controller->services().modelLoader =
      [&](const std::string&, std::function<void(const std::string&)> progress,
          std::function<void(double)> fraction) -> std::shared_ptr<TranscriptionEngine> {
    LoadProgress report("Parakeet", progress, fraction, [&] { return now; });
    // Delivers the report to the page first, then records and renders the card. Without that first
    // step it would still see the phase before.
    const auto look = [&](const char* phase) {
      loop->runPending();
      seen.push_back({visibleTexts(parakeet), bar->maximum() > 0 ? bar->value() * 100 / bar->maximum() : -1});
      EXPECT_TRUE(parakeet.grab().toImage().save(out + "/Models-card-" + phase + ".png")) << phase;
    };
    report.downloading(0.1, 240'000'000, 2'400'000'000);
    now += std::chrono::seconds(30);
    // 605 MB came in during the 30 seconds since the first report, about 20 MB a second. The 1555
    // MB still missing need about 77 seconds, hence "about 1 min left".
    report.downloading(0.35, 845'000'000, 2'400'000'000);
    look("downloading");
    report.converting(0.4);
    look("converting");
    // Loading reports no fraction, and the bar is expected to stand full at 100.
    report.loading();
    look("loading");
    return std::make_shared<testing::SilentEngine>();
  };
  QPushButton* download = buttonTitled(parakeet, "Download and use");
  ASSERT_NE(download, nullptr);
  download->click();
  background->runAll();
  // An ASSERT, because the loop below uses the same index for the three expectation arrays.
  ASSERT_EQ(seen.size(), 3u);
  const char* const lines[] = {"Downloading Parakeet\u2026 845 MB of 2.4 GB \u00B7 about 1 min left",
                               "Converting Parakeet\u2026 40%", "Loading Parakeet\u2026"};
  const int percents[] = {35, 40, 100};
  const char* const labels[] = {"Downloading\u2026", "Converting\u2026", "Loading\u2026"};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_TRUE(seen[i].texts.contains(QString::fromUtf8(lines[i]))) << seen[i].texts.join("|").toStdString();
    EXPECT_TRUE(seen[i].texts.contains(QString::fromUtf8(labels[i])));
    EXPECT_EQ(seen[i].percent, percents[i]);
  }
  // Delivers the finished load; the bar must not outlast it.
  loop->runPending();
  EXPECT_FALSE(bar->isVisibleTo(&parakeet));
}

// A set an earlier converter wrote: the active card offers to convert it again, which goes
// through the reconverter and loads the new set; the offer is gone once it is current.
TEST_F(PagesTest, ModelsCardOffersToConvertAnOutdatedSetAgain) {
  // True makes the engine report its set as outdated. The reconverter below returns one made with
  // false, and so the offer disappears.
  controller->engine = std::make_shared<testing::SilentEngine>(true);
  controller->model.set("parakeet-tdt-0.6b-v3");
  controller->loadedModel.set("parakeet-tdt-0.6b-v3");
  ModelsView page(*controller);
  page.resize(640, 1000);
  ModelRowView& parakeet = *page.rows()[0];
  parakeet.render();
  QPushButton* convert = buttonTitled(parakeet, "Convert again");
  ASSERT_NE(convert, nullptr) << visibleTexts(parakeet).join("|").toStdString();
  EXPECT_EQ(buttonTitled(*page.rows()[1], "Convert again"), nullptr) << "only the loaded model's card";

  std::vector<std::string> reconverted;
  // Converting again has a service of its own, apart from modelLoader. Recording the ids shows
  // that it ran once, for the loaded model.
  controller->services().modelReconverter =
      [&](const std::string& id, std::function<void(const std::string&)>,
          std::function<void(double)>) -> std::shared_ptr<TranscriptionEngine> {
    reconverted.push_back(id);
    return std::make_shared<testing::SilentEngine>(false);
  };
  convert->click();
  background->runAll();
  loop->runPending();
  parakeet.render();
  EXPECT_EQ(reconverted, std::vector<std::string>{"parakeet-tdt-0.6b-v3"});
  EXPECT_EQ(controller->loadedModel(), "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(buttonTitled(parakeet, "Convert again"), nullptr)
      << visibleTexts(parakeet).join("|").toStdString();
}

// Narrowed from a wide window to the window's minimum width, each page fits inside it from
// the resize on, before the layout requests it posts are delivered and after.
TEST_F(PagesTest, EachPageStaysInsideANarrowedWindow) {
  SettingsView view(*controller, controller->navigation);
  for (WindowPage page : kSidebarPages) {
    const std::string name(pageTitle(page));
    controller->navigation.page.set(page);
    // Each page starts wide, since the view is still 640 wide from the page before and would
    // otherwise not be narrowed at all.
    view.resize(900, 700);
    view.show();
    testing::processQtEvents();
    view.resize(640, 700);
    // Checked before any posted event is handled, so a page that fits only after a second layout
    // pass is caught here; the check after the events covers the settled state.
    EXPECT_THAT(testing::pastTheRightEdge(view), ::testing::IsEmpty()) << name << " as resized";
    testing::processQtEvents();
    EXPECT_THAT(testing::pastTheRightEdge(view), ::testing::IsEmpty()) << name << " settled";
  }
}

TEST_F(PagesTest, EachPageRendersInLightAndDark) {
  const QString out = testing::pageRenderFolder();
  // The notes mix bullets, bold text and a plain line, so the rendered pages show each kind.
  controller->services().releaseNotes =
      ReleaseNotes::parse("0.2.0", "- Faster **start**\n\nA plain line\n- Second bullet");
  controller->connectedInputDevices.set({{"usb-1", "USB Mic"}});
  for (bool dark : {false, true}) {
    // The palette must be in place before the view is built, as the view takes its appearance from
    // it.
    QApplication::setPalette(appearancePalette(dark));
    SettingsView view(*controller, controller->navigation);
    EXPECT_EQ(view.darkAppearance(), dark);
    view.resize(900, 1100);
    for (WindowPage page : {WindowPage::home, WindowPage::settings, WindowPage::models}) {
      controller->navigation.page.set(page);
      view.show();
      testing::processQtEvents();
      // What decides the canvas: the appearance the view took from the application's palette.
      ASSERT_EQ(view.darkAppearance(), dark);
      const QImage image = view.grab().toImage();
      const QString name = QString("%1/%2-%3.png")
                               .arg(out, QString::fromUtf8(pageTitle(page).data()), dark ? "dark" : "light");
      ASSERT_TRUE(image.save(name)) << name.toStdString();
      // The canvas colour fills the page's background.
      const QColor corner = image.pixelColor(image.width() - 4, image.height() - 4);
      EXPECT_EQ(corner, Brand::Swatch::canvas.color(dark)) << name.toStdString();
    }
    // The navigation outlives this view, so it is put back to Home and the dark round starts from
    // the same page as the light one.
    controller->navigation.page.set(WindowPage::home);
  }
}

}  // namespace
}  // namespace quedra
