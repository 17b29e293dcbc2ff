// The History page off screen over a history file written as dictations write it: what
// it shows at both widths, copying, deleting with the selection moving on, the confirmed
// delete-all, and a PNG of the page in the build folder.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Quedra/delivery/PasteboardWriting.hpp"
#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/HistoryRowView.hpp"
#include "Quedra/ui/HistoryView.hpp"
#include "tests/Quedra/stores/ResourceLimit.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"
#include "tests/Quedra/support/TestOutputFolder.hpp"
#include "tests/Quedra/support/WidgetTexts.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing::buttonTitled;
using testing::visibleTexts;

// The view takes ownership of its pasteboard, so the copied texts go to a vector the fixture owns,
// where a test can still read them. That vector must outlive the view.
struct RecordingPasteboard final : PasteboardWriting {
  std::vector<std::string>* writes;
  explicit RecordingPasteboard(std::vector<std::string>* into) : writes(into) {}
  bool setTranscript(const std::string& text) override {
    writes->push_back(text);
    return true;
  }
};

class HistoryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureQtApplication();
    UErrorCode status = U_ZERO_ERROR;
    // The default ICU locale is pinned so that expected texts such as "1,234" do not depend on the
    // settings of the machine running the test.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    file = folder / "history.jsonl";
    store = open();
    const std::string texts[] = {"Send the report to the team by Friday.", "Buy oat milk and coffee beans.",
                                 "Dear Ana,\nthanks for the quick reply. " + std::string(120, 'x')};
    // The entry without an app is expected to read "No destination app"; the one whose app has an
    // empty name falls back to its identifier, org.mozilla.firefox.
    std::optional<DestinationApp> apps[] = {DestinationApp{"org.kde.kate", "Kate"}, std::nullopt,
                                            DestinationApp{"org.mozilla.firefox", ""}};
    // The dates rise by an hour per entry while the page lists the newest first, so entry 2
    // becomes row 0 and the oat milk entry, number 1, stays in the middle as row 1.
    for (int i = 0; i < 3; ++i) {
      HistoryEntry entry;
      entry.text = texts[i];
      entry.app = apps[i];
      entry.date = platform::Date{800000000.0 + i * 3600};
      entry.wordCount = i == 2 ? 1234 : 8;
      entry.recordingDuration = 3;
      entry.model = i == 1 ? "my-own-model" : "parakeet-tdt-0.6b-v3";
      store->record(entry);
    }
  }
  // Tests also call this to read the file back through a second store, which shows what was really
  // saved rather than what `store` holds in memory.
  std::unique_ptr<HistoryStore> open() {
    return std::make_unique<HistoryStore>(std::make_shared<FileHistoryStorage>(file),
                                          [](const HistoryPersistenceDiagnostic&) {});
  }
  std::string fileText() const {
    std::ifstream in(file);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Pending events are run before the view is handed out, so a test reads texts and geometry after
  // the resize has settled.
  std::unique_ptr<HistoryView> makeView(int width) {
    auto view = std::make_unique<HistoryView>(*store, std::make_unique<RecordingPasteboard>(&writes));
    view->setStyleSheet(Brand::styleSheet(false));
    view->resize(width, 900);
    view->show();
    testing::processQtEvents();
    return view;
  }

  // Declared first and therefore destroyed last, after the store whose file lies in it.
  testing_support::TemporaryDirectory folder;
  std::filesystem::path file;
  std::unique_ptr<HistoryStore> store;
  std::vector<std::string> writes;
};

// A dictation the full disk refused is listed with the page saying it is not saved and
// why, the file as it was; the next dictation saves both and the warning goes.
TEST_F(HistoryViewTest, ADictationTheDiskRefusedIsListedAsNotSaved) {
  auto view = makeView(900);
  // Joining the visible texts lets a phrase match inside a longer label, where
  // QStringList::contains would need the whole label.
  const auto told = [&](const std::string& words) {
    return visibleTexts(*view).join("|").contains(QString::fromStdString(words));
  };
  EXPECT_FALSE(told("could not be saved"));
  const std::string before = fileText();
  HistoryEntry refused;
  refused.text = "Refused by the full disk.";
  {
    // The limit equals the file's present size, so a write that would make the file grow fails
    // with "File too large". It has to end with this block, because the later record must succeed.
    testing::ResourceLimit limit(RLIMIT_FSIZE, before.size());
    EXPECT_FALSE(store->record(refused));
  }
  testing::processQtEvents();
  EXPECT_EQ(fileText(), before);
  EXPECT_TRUE(told("Refused by the full disk."));
  EXPECT_TRUE(
      told("History could not be saved. 1 dictation is kept until Quedra quits and saved with the next "
           "one. (write: File too large (" +
           file.string() + "))"))
      << visibleTexts(*view).join("|").toStdString();

  HistoryEntry next;
  next.text = "Saved with the one before.";
  EXPECT_TRUE(store->record(next));
  testing::processQtEvents();
  EXPECT_FALSE(told("could not be saved"));
  // Three entries from SetUp, the refused one and the next one, read back by a fresh store.
  EXPECT_EQ(open()->entries().size(), 5u);
}

TEST_F(HistoryViewTest, ShowsTheNewestSelectedAndSplitsFrom720) {
  // 720 is the first width that puts the list beside the transcript. 719 does not, and the same
  // narrow view switches over when it grows to 800, without being built again.
  auto wide = makeView(720);
  EXPECT_TRUE(wide->sideBySide());
  ASSERT_EQ(wide->rows().size(), 3u);
  EXPECT_TRUE(wide->rows()[0]->selected());
  EXPECT_LE(wide->rows()[0]->width(), 260) << "the list is 260 wide";
  // "1,234" and org.mozilla.firefox belong to the newest entry alone, so finding them shows that
  // the details are those of the selected row 0.
  const QStringList texts = visibleTexts(*wide);
  for (const char* expected :
       {"History", "Delete All\u2026", "Transcript", "Time", "Destination app", "Words", "1,234",
        "Recording duration", "3.0 seconds", "Model", "org.mozilla.firefox"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                             << texts.join("|").toStdString();
  EXPECT_TRUE(writes.empty()) << "showing the page copies nothing";

  auto narrow = makeView(719);
  EXPECT_FALSE(narrow->sideBySide());
  narrow->resize(800, 900);
  testing::processQtEvents();
  EXPECT_TRUE(narrow->sideBySide());

  const QString folderName = testing::pageRenderFolder();
  wide->resize(900, 760);
  testing::processQtEvents();
  ASSERT_TRUE(wide->grab().toImage().save(folderName + "/History-page.png"));
}

TEST_F(HistoryViewTest, CopyDeleteAndDeleteAllReachTheFile) {
  auto view = makeView(900);
  view->model().selectAndCopy(view->rows()[1]->entry());
  testing::processQtEvents();
  EXPECT_EQ(writes, std::vector<std::string>{"Buy oat milk and coffee beans."});
  EXPECT_TRUE(visibleTexts(*view).contains("Copied"));
  EXPECT_TRUE(visibleTexts(*view).contains("No destination app"));
  EXPECT_TRUE(visibleTexts(*view).contains("my-own-model"));

  // Deletes the selected middle entry. The newest and the oldest remain, and the selection moves
  // to the oldest, now row 1.
  buttonTitled(*view, "Delete")->click();
  testing::processQtEvents();
  EXPECT_EQ(fileText().find("oat milk"), std::string::npos);
  EXPECT_EQ(open()->entries().size(), 2u) << "the deletion is in the file";
  ASSERT_EQ(view->rows().size(), 2u);
  EXPECT_TRUE(view->rows()[1]->selected()) << "the older neighbour";
  EXPECT_FALSE(visibleTexts(*view).contains("Copied"));

  // A search without matches empties the list but not the history, so Delete All must stay on
  // offer.
  view->search()->setText("zebra");
  testing::processQtEvents();
  EXPECT_TRUE(visibleTexts(*view).contains("No matching dictations"));
  EXPECT_TRUE(visibleTexts(*view).contains(QString::fromUtf8("Delete All\u2026")));
  view->search()->setText("");

  buttonTitled(*view, QString::fromUtf8("Delete All\u2026"))->click();
  ASSERT_NE(view->confirmation(), nullptr);
  EXPECT_TRUE(view->model().confirmingDeleteAll());
  // The button is looked up inside the confirmation, not the page. Cancelling has to clear the
  // model's flag as well as leave both entries in the file.
  buttonTitled(*view->confirmation(), "Cancel")->click();
  testing::processQtEvents();
  EXPECT_FALSE(view->model().confirmingDeleteAll());
  EXPECT_EQ(open()->entries().size(), 2u);

  buttonTitled(*view, QString::fromUtf8("Delete All\u2026"))->click();
  buttonTitled(*view->confirmation(), "Delete All")->click();
  testing::processQtEvents();
  // fileText gives an empty string for an empty file and also for one that cannot be opened, so
  // this holds whether the file was emptied or removed.
  EXPECT_TRUE(fileText().empty());
  EXPECT_TRUE(open()->entries().empty());
  EXPECT_FALSE(view->model().selectedID());
  const QStringList texts = visibleTexts(*view);
  EXPECT_TRUE(texts.contains("No dictations yet"));
  EXPECT_FALSE(texts.contains(QString::fromUtf8("Delete All\u2026")));
}

}  // namespace
}  // namespace quedra
