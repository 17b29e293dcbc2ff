// The Stats page off screen over a statistics file written as dictations write it: the
// tiles, range buttons and bars for a fixed today, the typing-speed stepper, the reset
// flow reaching the file (or refused by storage), and a PNG of the page in the build
// folder, also narrowed, where it stays inside its window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "Quedra/stores/FileStatsStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TypingSpeedPreference.hpp"
#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/PageFrame.hpp"
#include "Quedra/ui/StatsBarChart.hpp"
#include "Quedra/ui/StatsView.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"
#include "tests/Quedra/support/RoadDoubles.hpp"
#include "tests/Quedra/support/TestOutputFolder.hpp"
#include "tests/Quedra/support/WidgetTexts.hpp"
#include "tests/Quedra/support/WindowBounds.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing::visibleTexts;

// A day in seconds, for stepping back from kToday. A clock change can make a calendar day an hour
// longer or shorter, but a step that starts near noon still lands on the intended date.
constexpr double kDay = 86400;
// Noon of a fixed day, far from midnight in any zone the tests run in.
const platform::Date kToday = platform::Date::fromUnixSeconds(1788436800.0);  // 2026-09-03 12:00 UTC

// Presses the button whose shown text equals title, so a renamed button fails here. The fatal
// checks leave only this helper: after a null box or a missing button, the calling test carries on
// with its next line.
void answer(QMessageBox* box, const QString& title) {
  ASSERT_NE(box, nullptr);
  for (QAbstractButton* button : box->buttons())
    if (button->text() == title) {
      // Returning straight after the click keeps the loop off the box once its answer has been
      // handled, and keeps a match from reaching FAIL.
      button->click();
      testing::processQtEvents();
      return;
    }
  FAIL() << "no button " << title.toStdString();
}

class StatsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before any widget is built, so this comes first. The ICU
    // default locale applies to the whole process and is pinned because the tests compare
    // formatted text such as "6.9 min".
    testing::ensureQtApplication();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    file = folder / "stats.json";
    store = open();
  }
  // Builds a new store over the same path. Its counts come from what is on disk, not from the
  // memory of `store`, which is how the tests prove that a change reached the file.
  std::unique_ptr<StatsStore> open() {
    return std::make_unique<StatsStore>(std::make_shared<FileStatsStorage>(file),
                                        &platform::Calendar::current,
                                        [](const StatsPersistenceDiagnostic&) {});
  }
  // Today: 400 words in 2 minutes into Kate; 40 days ago: no words in 10 minutes.
  void recordDictations() {
    // The pair is chosen for time saved at 40 words per minute: today gives 400 / 40 - 2 = 8
    // minutes, while the older day gives 0 - 10, a loss that must show as zero.
    store->record(400, 120, DestinationApp{"org.kde.kate", "Kate"}, kToday);
    store->record(0, 600, DestinationApp{"org.kde.kate", "Kate"},
                  platform::Date{kToday.secondsSinceReferenceDate - 40 * kDay});
  }
  // Shows a page whose today is kToday, whatever the real date. The page listens to `shown`, so
  // the caller must keep that store alive until the page is gone.
  std::unique_ptr<StatsView> makeView(StatsStore& shown) {
    auto view = std::make_unique<StatsView>(shown, speed, [] { return kToday; });
    view->setStyleSheet(Brand::styleSheet(false));
    view->resize(900, 1000);
    view->show();
    testing::processQtEvents();
    return view;
  }
  static QString tile(const StatsView& view, StatsMeasure measure) { return view.tileValue(measure)->text(); }

  testing_support::TemporaryDirectory folder;
  std::filesystem::path file;
  std::unique_ptr<StatsStore> store;
  std::vector<std::int64_t> speedWrites;
  // Starts at 40 words per minute and logs what it is asked to store. The callback appends to
  // speedWrites, which is declared above it so that it is built first and destroyed last.
  TypingSpeedPreference speed{40, [this](std::int64_t value) { speedWrites.push_back(value); }};
};

TEST_F(StatsViewTest, AnEmptyStoreShowsZerosAndSevenZeroBars) {
  auto view = makeView(*store);
  const QStringList texts = visibleTexts(*view);
  // Each string must equal a whole visible text, not just part of one, so any change of wording on
  // the page shows up here.
  for (const char* expected :
       {"Stats", "How much you dictate with Quedra, counted on this computer.", "7 days", "30 days",
        "All time", "No dictations yet. Completed dictations add to these counts.", "Words",
        "Minutes dictated", "Dictations", "Time saved", "Apps used", "Per day", "How time saved is counted",
        "Typing speed: 40 words per minute"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                             << texts.join("|").toStdString();
  EXPECT_FALSE(
      texts.contains(QString::fromUtf8("Couldn\u2019t reset Stats. Nothing was changed; try again.")));
  EXPECT_FALSE(view->resetButton()->isEnabled());
  const std::pair<StatsMeasure, const char*> zeros[] = {{StatsMeasure::words, "0"},
                                                        {StatsMeasure::minutes, "0 min"},
                                                        {StatsMeasure::dictations, "0"},
                                                        {StatsMeasure::timeSaved, "0 min"},
                                                        {StatsMeasure::apps, "0"}};
  for (const auto& [measure, text] : zeros) EXPECT_EQ(tile(*view, measure), text);
  ASSERT_EQ(view->chart()->points().size(), 7u);
  for (const auto& point : view->chart()->points()) EXPECT_EQ(point.value, 0);
  EXPECT_EQ(view->chart()->accessibleName(), "Words per day, 7 days");
  EXPECT_TRUE(view->rangeButton(StatsRange::sevenDays)->isChecked());
  EXPECT_FALSE(view->rangeButton(StatsRange::allTime)->isChecked());

  // Another version's file leaves the store empty and read-only: there is something to reset.
  { std::ofstream(file) << R"({"version":2,"days":[]})"; }
  // `store` was opened before this file was written, so a second store is needed to read it. The
  // temporary stream has closed by the end of its own statement, so the text is already on disk.
  auto unreadable = open();
  auto second = makeView(*unreadable);
  EXPECT_TRUE(second->resetButton()->isEnabled());
}

// The page says what became of a damaged file and where it is kept, and what a failed
// write did not save; the counts stay on the page and survive a restart once saved.
TEST_F(StatsViewTest, ThePageSaysWhatIsNotSavedAndWhereADamagedFileIsKept) {
  { std::ofstream(file) << "not a statistics document"; }
  auto damaged = open();
  auto view = makeView(*damaged);
  std::filesystem::path aside;
  for (const auto& item : std::filesystem::directory_iterator(folder.path()))
    if (item.path().filename().string().starts_with("stats.json.damaged-")) aside = item.path();
  // With an empty path the search below would shrink to the fixed part of the sentence and could
  // pass without naming the kept file.
  ASSERT_FALSE(aside.empty());
  // Searches for a part of a text, since the message may hold more than the words given. It
  // captures `view` by reference, so after the reassignment below it reads the new page.
  const auto told = [&](const std::string& words) {
    for (const auto& shown : visibleTexts(*view))
      if (shown.toStdString().find(words) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(told("The Stats file was damaged. It is kept as " + aside.string()))
      << visibleTexts(*view).join("|").toStdString();

  auto refusing = std::make_shared<testing::RefusableStatsStorage>();
  StatsStore failing(refusing, &platform::Calendar::current, [](const StatsPersistenceDiagnostic&) {});
  view = makeView(failing);
  EXPECT_FALSE(told("could not be saved"));
  // Refusal starts only after the page is up, so the warning has to appear on an open page in
  // answer to the failed write.
  refusing->refuses = true;
  failing.record(400, 120, std::nullopt, kToday);
  testing::processQtEvents();
  EXPECT_EQ(tile(*view, StatsMeasure::words), "400");
  EXPECT_TRUE(told(
      "Stats could not be saved. The counts are kept until Quedra quits and saved with the next dictation. "
      "(the disk is full)"))
      << visibleTexts(*view).join("|").toStdString();
  refusing->refuses = false;
  failing.record(1, 1, std::nullopt, kToday);
  testing::processQtEvents();
  EXPECT_FALSE(told("could not be saved"));
  // A fresh store over the same storage reads 400 + 1 = 401 words: the later save also carried the
  // counts that the refused one had left in memory.
  EXPECT_EQ(StatsStore(refusing, &platform::Calendar::current).days().front().words, 401);
  view.reset();  // the page lets go of its store's signals, and `failing` ends before `view` would
}

TEST_F(StatsViewTest, TilesFollowTheRangeAndBarsFloorEachDay) {
  recordDictations();
  auto view = makeView(*store);
  EXPECT_FALSE(visibleTexts(*view).contains("No dictations yet. Completed dictations add to these counts."));
  EXPECT_EQ(tile(*view, StatsMeasure::words), "400");
  EXPECT_EQ(tile(*view, StatsMeasure::minutes), "2 min");
  EXPECT_EQ(tile(*view, StatsMeasure::timeSaved), "8 min");
  EXPECT_EQ(tile(*view, StatsMeasure::apps), "1");

  view->rangeButton(StatsRange::allTime)->click();
  testing::processQtEvents();
  EXPECT_TRUE(view->rangeButton(StatsRange::allTime)->isChecked());
  EXPECT_FALSE(view->rangeButton(StatsRange::sevenDays)->isChecked());
  // All time runs from the first recorded day to today with the empty days between them: 40 days
  // back plus today makes 41 bars.
  ASSERT_EQ(view->chart()->points().size(), 41u);
  EXPECT_EQ(tile(*view, StatsMeasure::minutes), "12 min");
  EXPECT_EQ(tile(*view, StatsMeasure::dictations), "2");
  // Over both days, 400 / 40 - 12 = -2 minutes, which shows as 0. Flooring each day first would
  // give 0 + 8 = 8.
  EXPECT_EQ(tile(*view, StatsMeasure::timeSaved), "0 min") << "the tile floors the range's totals once";
  EXPECT_EQ(tile(*view, StatsMeasure::apps), "1") << "one app on two days counts once";

  // The picker's rows must stand in the order of the StatsMeasure values, because the enum value
  // is used as the row index.
  view->measurePicker()->setCurrentIndex(static_cast<int>(StatsMeasure::timeSaved));
  testing::processQtEvents();
  EXPECT_EQ(view->measure(), StatsMeasure::timeSaved);
  EXPECT_EQ(view->chart()->accessibleName(), "Time saved per day, All time");
  // Points run from oldest to newest, so front is the day 40 days ago and back is today.
  EXPECT_EQ(view->chart()->points().front().value, 0) << "no words in 10 minutes saves nothing";
  EXPECT_EQ(view->chart()->points().back().value, 8) << "each bar is floored on its own";
}

TEST_F(StatsViewTest, TheStepperStoresTheSpeedAndStopsAtItsBounds) {
  recordDictations();
  auto view = makeView(*store);
  view->setMeasure(StatsMeasure::timeSaved);
  view->faster()->click();
  testing::processQtEvents();
  // One press moves the speed from 40 to 45 and writes once; building the page and changing the
  // measure write nothing.
  EXPECT_EQ(speedWrites, std::vector<std::int64_t>{45});
  EXPECT_TRUE(visibleTexts(*view).contains("Typing speed: 45 words per minute"));
  EXPECT_EQ(tile(*view, StatsMeasure::timeSaved), "6.9 min");
  // The bar keeps the unrounded 400 / 45 - 2 = 6.888..., which the tile shows as 6.9.
  EXPECT_NEAR(view->chart()->points().back().value, 400.0 / 45 - 2, 1e-9);
  EXPECT_EQ(store->days().size(), 2u);
  EXPECT_EQ(store->days().back().words, 400) << "no stored count changes";

  // More presses than needed: at five a press, 45 reaches 200 after 31, and 200 reaches 10 after
  // 38. Qt ignores click() on a disabled button, so the rest do nothing.
  for (int i = 0; i < 60; ++i) view->faster()->click();
  EXPECT_EQ(speed.wordsPerMinute(), 200);
  EXPECT_FALSE(view->faster()->isEnabled());
  for (int i = 0; i < 60; ++i) view->slower()->click();
  EXPECT_EQ(speed.wordsPerMinute(), 10);
  EXPECT_FALSE(view->slower()->isEnabled());
  EXPECT_TRUE(view->faster()->isEnabled());
}

TEST_F(StatsViewTest, ResetAsksFirstThenEmptiesTheFile) {
  recordDictations();
  auto view = makeView(*store);
  // The click returns while the question is still open, which lets the test inspect the box and
  // then answer it.
  view->resetButton()->click();
  testing::processQtEvents();
  EXPECT_TRUE(view->resetModel().confirmingReset());
  ASSERT_NE(view->confirmation(), nullptr);
  EXPECT_EQ(view->confirmation()->text(), "Reset Stats?");
  answer(view->confirmation(), "Cancel");
  EXPECT_FALSE(view->resetModel().confirmingReset());
  EXPECT_EQ(open()->days().size(), 2u) << "Cancel keeps the file";

  view->resetButton()->click();
  testing::processQtEvents();
  answer(view->confirmation(), "Reset Stats");
  EXPECT_FALSE(view->resetModel().failed());
  // Checks the open store first and then a fresh one, since memory and file could disagree.
  EXPECT_TRUE(store->days().empty());
  EXPECT_TRUE(open()->days().empty()) << "the reset reaches the file";
  EXPECT_EQ(tile(*view, StatsMeasure::words), "0");
  EXPECT_FALSE(view->resetButton()->isEnabled());
  EXPECT_TRUE(visibleTexts(*view).contains("No dictations yet. Completed dictations add to these counts."));
  EXPECT_EQ(speed.wordsPerMinute(), 40) << "the typing speed is not reset";
}

TEST_F(StatsViewTest, ARefusedResetWarnsUntilTheNextTry) {
  auto storage = std::make_shared<testing::RefusableStatsStorage>();
  StatsStore refusing(storage, &platform::Calendar::current, [](const StatsPersistenceDiagnostic&) {});
  // Recorded while storage still accepts writes, so there is a saved count for the refused reset
  // to leave alone.
  refusing.record(12, 5, std::nullopt, kToday);
  storage->refuses = true;
  auto view = makeView(refusing);
  const QString warning = QString::fromUtf8("Couldn\u2019t reset Stats. Nothing was changed; try again.");
  view->resetButton()->click();
  testing::processQtEvents();
  answer(view->confirmation(), "Reset Stats");
  EXPECT_TRUE(view->resetModel().failed());
  EXPECT_TRUE(visibleTexts(*view).contains(warning));
  EXPECT_EQ(tile(*view, StatsMeasure::words), "12") << "nothing changed";

  view->resetButton()->click();
  testing::processQtEvents();
  EXPECT_FALSE(visibleTexts(*view).contains(warning)) << "hidden before the new answer";
  answer(view->confirmation(), "Cancel");
  EXPECT_EQ(refusing.days().size(), 1u);
}

TEST_F(StatsViewTest, RendersThePage) {
  recordDictations();
  // Together with today's 400 words this fills all seven bars of the opening range, rising from 70
  // words yesterday to 420 six days ago. The entry from 40 days ago stays outside it.
  for (int day = 1; day < 7; ++day)
    store->record(day * 70, day * 40, DestinationApp{"org.mozilla.firefox", ""},
                  platform::Date{kToday.secondsSinceReferenceDate - day * kDay});
  auto view = makeView(*store);
  const QString folderName = testing::pageRenderFolder();
  ASSERT_TRUE(view->grab().toImage().save(folderName + "/Stats-page.png"));
  view->resize(420, 1000);
  // Before any posted layout request is delivered, as far as a busy machine may have got
  // when the page is drawn, and once they all are.
  const auto* frame = view->findChild<PageFrame*>();
  ASSERT_NE(frame, nullptr);
  // Run twice, so `when` tells which state failed. Equal widths mean the scrolled content is no
  // wider than its viewport, so nothing at its right side is cut off.
  const auto expectWithinTheWindow = [&](const char* when) {
    EXPECT_THAT(testing::pastTheRightEdge(*view), ::testing::IsEmpty()) << when;
    EXPECT_EQ(frame->widget()->width(), frame->viewport()->width()) << when << ": the padding shows whole";
  };
  // No events are processed between the resize and this check, so the narrow width must already
  // hold without help from the event loop.
  expectWithinTheWindow("as resized");
  testing::processQtEvents();
  expectWithinTheWindow("settled");
  ASSERT_TRUE(view->grab().toImage().save(folderName + "/Stats-page-narrow.png"));
}

}  // namespace
}  // namespace quedra
