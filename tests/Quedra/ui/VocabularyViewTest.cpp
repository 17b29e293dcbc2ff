// The Vocabulary page off screen over a vocabulary kept in a settings file: the list and
// its messages, editing in place, the in-row delete confirmation, refusals showing the
// store's text, each change reaching the file, the add row stacking when narrow, and a
// PNG of the page in the build folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <map>

#include "Quedra/stores/VocabularyStore.hpp"
#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/VocabularyPhraseFields.hpp"
#include "Quedra/ui/VocabularyView.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"
#include "tests/Quedra/support/TestOutputFolder.hpp"
#include "tests/Quedra/support/WidgetTexts.hpp"
#include "tests/Quedra/support/WindowBounds.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing::visibleTexts;

// Keeps the rules in a plain map so that a store can run without a real matcher. Adding the same
// spoken phrase again overwrites its written form, so ruleCount gives the number of distinct
// phrases, compared exactly and with regard to case.
struct MemoryRules final : VocabularyRuleTable {
  std::map<std::string, std::string> rules;
  void clearRules() override { rules.clear(); }
  void addRule(const std::string& spoken, const std::string& written) override { rules[spoken] = written; }
  std::int64_t ruleCount() const override { return static_cast<std::int64_t>(rules.size()); }
};

// The `index`th visible button titled `title`.
QAbstractButton* button(const QWidget& root, const QString& title, int index = 0) {
  // Matches the whole title against the text or the accessible name, so "Delete open ai" is found
  // by name while "Delete" does not match it. The countdown stands last in the condition, so only
  // visible matches use it up: with index 1 the first match brings it to 0 and the second is
  // returned.
  for (auto* candidate : root.findChildren<QAbstractButton*>())
    if ((candidate->text() == title || candidate->accessibleName() == title) &&
        candidate->isVisibleTo(&root) && index-- == 0)
      return candidate;
  // Fewer than index + 1 visible matches give null, which a caller must check before using the
  // result.
  return nullptr;
}

// The assertion returns from this helper only: a missing button fails the test, but the test body
// carries on after the call. Events are processed after the click so that the caller reads the
// page once queued updates have been delivered.
void click(const QWidget& root, const QString& title, int index = 0) {
  QAbstractButton* target = button(root, title, index);
  ASSERT_NE(target, nullptr) << title.toStdString();
  target->click();
  testing::processQtEvents();
}

// sendEvent delivers the key straight to the field before returning, so the field needs no
// keyboard focus. It does not take ownership, which is why the event can live on the stack.
void pressReturn(QWidget* field) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field, &press);
}

// Each test starts with two entries in a fixed order, "open ai" then "chat gpt", and the tests
// rely on that order when they pick a row by index.
class VocabularyViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureQtApplication();
    file = folder / "defaults.json";
    store = open();
    store->add("open ai", "OpenAI");
    store->add("chat gpt", "ChatGPT");
  }
  // The store goes before the settings objects it was built over. A view shows the store by
  // reference, so a test keeps it in a local variable, which is gone by the time this runs.
  void TearDown() override {
    store.reset();
    defaults.clear();
  }
  // A store over a freshly read settings file, as after a restart.
  std::unique_ptr<VocabularyStore> open() {
    // Appends instead of replacing, because the store already in use still depends on the earlier
    // settings object. Holding them by pointer keeps their addresses valid when the vector grows.
    defaults.push_back(std::make_unique<platform::UserDefaults>(file));
    auto dependencies = VocabularyStore::Dependencies::userDefaults(*defaults.back());
    // Persistence diagnostics are dropped here, so a failed save is judged by what the page shows.
    dependencies.diagnosticSink = [](const VocabularyPersistenceDiagnostic&) {};
    // A table of its own for each store keeps a reopened store from clearing or changing the rules
    // of the one under test.
    dependencies.rules = std::make_shared<MemoryRules>();
    return std::make_unique<VocabularyStore>(dependencies);
  }
  // Reads the entries back through a second store, so the result shows what reached the file and
  // not what the live store holds in memory. The pairs are copies, in entry order, and stay valid
  // after that store is gone.
  std::vector<std::pair<std::string, std::string>> reopened() {
    std::vector<std::pair<std::string, std::string>> pairs;
    // The store must outlive the loop: entries() is a view into it.
    auto reopenedStore = open();
    for (const auto& entry : reopenedStore->entries()) pairs.emplace_back(entry.source, entry.replacement);
    return pairs;
  }
  // The default width of 760 is wide enough for the add fields and the button to share one row.
  // The view must be destroyed before the store it is given is reset or replaced.
  std::unique_ptr<VocabularyView> makeView(int width = 760) {
    auto view = std::make_unique<VocabularyView>(*store);
    view->setStyleSheet(Brand::styleSheet(false));
    view->resize(width, 700);
    view->show();
    testing::processQtEvents();
    return view;
  }

  testing_support::TemporaryDirectory folder;
  std::filesystem::path file;
  std::vector<std::unique_ptr<platform::UserDefaults>> defaults;
  std::unique_ptr<VocabularyStore> store;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(VocabularyViewTest, SearchShowsMatchesOrSaysWhyNothingShows) {
  auto view = makeView();
  QStringList texts = visibleTexts(*view);
  for (const char* expected : {"Vocabulary", "open ai", "OpenAI", "chat gpt", "ChatGPT", "Edit", "Add"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                             << texts.join("|").toStdString();
  EXPECT_FALSE(view->addButton()->isEnabled()) << "blank add fields";
  EXPECT_EQ(button(*view, "Delete open ai")->toolTip(), "Delete entry");

  view->search()->setText("GPT");
  testing::processQtEvents();
  texts = visibleTexts(*view);
  EXPECT_TRUE(texts.contains("chat gpt"));
  EXPECT_FALSE(texts.contains("open ai"));
  // The blanks around the word are not part of the query: the message quotes it trimmed.
  view->search()->setText("  zebra ");
  testing::processQtEvents();
  EXPECT_TRUE(visibleTexts(*view).contains(QString::fromUtf8("No entries match \u201Czebra\u201D.")));

  // Deleting the first entry moves the second to index 0, so the same statement run twice empties
  // the list. The query is still "zebra" at that point, which checks that an empty vocabulary gets
  // its own message in place of the one about no matches.
  store->deleteEntry(store->entries()[0].id);
  store->deleteEntry(store->entries()[0].id);
  testing::processQtEvents();
  EXPECT_TRUE(visibleTexts(*view).contains("No entries yet. Add a phrase below."));
}

TEST_F(VocabularyViewTest, AddEditAndDeleteReachTheFile) {
  auto view = makeView();
  // The outer blanks are expected to be trimmed before saving, while the one inside the phrase
  // stays: "  kube ctl " is read back as "kube ctl".
  view->addFields()->phrase()->setText("  kube ctl ");
  view->addFields()->replacement()->setText("kubectl");
  EXPECT_TRUE(view->addButton()->isEnabled());
  // This query would hide the new entry, since "kube ctl" does not contain "open". Adding must
  // therefore clear it for the entry to appear.
  view->search()->setText("open");
  testing::processQtEvents();
  view->addButton()->click();
  testing::processQtEvents();
  EXPECT_EQ(reopened(), (Pairs{{"open ai", "OpenAI"}, {"chat gpt", "ChatGPT"}, {"kube ctl", "kubectl"}}));
  EXPECT_TRUE(view->addFields()->phrase()->text().isEmpty());
  EXPECT_TRUE(view->search()->text().isEmpty()) << "the search clears so the new entry shows";
  EXPECT_TRUE(visibleTexts(*view).contains("kube ctl"));

  // Index 1 is the second row, "chat gpt"; the new entry was appended after it.
  click(*view, "Edit", 1);
  ASSERT_NE(view->editFields(), nullptr);
  EXPECT_EQ(view->editFields()->phrase()->text(), "chat gpt");
  view->editFields()->replacement()->setText(" Chat GPT ");
  click(*view, "Save");
  EXPECT_EQ(view->editFields(), nullptr);
  EXPECT_EQ(reopened()[1], (std::pair<std::string, std::string>{"chat gpt", "Chat GPT"}));

  // Only one entry is edited at a time; Cancel keeps the file.
  click(*view, "Edit", 0);
  click(*view, "Edit", 0);
  int phraseFields = 0;
  // Counting by placeholder leaves out the other line edits on the page. Each condition adds 0 or
  // 1, so a second row left open for editing would make the total 3.
  for (const auto* field : view->findChildren<QLineEdit*>())
    phraseFields += field->isVisibleTo(view.get()) && field->placeholderText() == "Recognized phrase";
  EXPECT_EQ(phraseFields, 2) << "the add fields and one edited row";
  view->editFields()->phrase()->setText("changed");
  click(*view, "Cancel");
  EXPECT_EQ(reopened().size(), 3u);
  EXPECT_EQ(reopened()[0].first, "open ai");

  click(*view, "Delete open ai");
  EXPECT_TRUE(visibleTexts(*view).contains(QString::fromUtf8("Delete \u201Copen ai\u201D?")));
  EXPECT_EQ(reopened().size(), 3u) << "nothing is deleted before the confirmation";
  // No row is being edited here, so this is the button of the delete confirmation. It must drop
  // the pending deletion in the store as well as the question on the page.
  click(*view, "Cancel");
  EXPECT_FALSE(store->pendingDeletion().has_value());
  click(*view, "Delete open ai");
  // The exact title picks the confirming button, because the buttons in the rows carry the phrase
  // in their names.
  click(*view, "Delete");
  EXPECT_EQ(reopened(), (Pairs{{"chat gpt", "Chat GPT"}, {"kube ctl", "kubectl"}}));
}

TEST_F(VocabularyViewTest, RefusalsShowTheStoresTextAndKeepTheTyping) {
  auto view = makeView();
  // With both fields empty the phrase is complained about first. A replacement of one blank counts
  // as empty, and "OPEN AI" collides with "open ai", which the message quotes as it is stored and
  // not as it was typed.
  const struct {
    const char* source;
    const char* replacement;
    const char* refusal;
  } cases[] = {
      {"", "", "Enter the phrase to recognize."},
      {"zoom", " ", "Enter the replacement text."},
      {"OPEN AI", "Open AI", "\"open ai\" already covers that phrase; matching ignores capitalization."},
  };
  for (const auto& refused : cases) {
    view->addFields()->phrase()->setText(refused.source);
    view->addFields()->replacement()->setText(refused.replacement);
    // Return in the replacement field adds even while "Add" is disabled.
    pressReturn(view->addFields()->replacement());
    testing::processQtEvents();
    EXPECT_TRUE(visibleTexts(*view).contains(QString::fromUtf8(refused.refusal))) << refused.refusal;
    EXPECT_EQ(view->addFields()->phrase()->text(), refused.source);
    // Two entries in the file means that only those from SetUp are there: a refused phrase is
    // never written.
    EXPECT_EQ(reopened().size(), 2u);
  }

  // Renames "chat gpt" to a phrase the other entry covers, so the duplicate check must apply to
  // edits as well as to additions.
  click(*view, "Edit", 1);
  view->editFields()->phrase()->setText("Open AI");
  click(*view, "Save");
  EXPECT_TRUE(visibleTexts(*view).contains(
      QString::fromUtf8("\"open ai\" already covers that phrase; matching ignores capitalization.")));
  ASSERT_NE(view->editFields(), nullptr) << "still editing after a refusal";
  EXPECT_EQ(view->editFields()->phrase()->text(), "Open AI");
  click(*view, "Cancel");
  EXPECT_FALSE(visibleTexts(*view).contains(
      QString::fromUtf8("\"open ai\" already covers that phrase; matching ignores capitalization.")));
}

// A settings file that cannot be written: the added entry is listed and works, and the page
// says it is not saved and why, until a change saves every entry.
TEST_F(VocabularyViewTest, AnUnwritableSettingsFileIsToldOnThePageUntilAChangeSavesIt) {
  // The lambdas below capture nothing, which lets them convert to the plain function pointer that
  // block is.
  struct Case {
    const char* what;
    void (*block)(const std::filesystem::path& file);
    const char* reason;
  };
  const Case cases[] = {
      {"a file where the settings folder should be",
       [](const std::filesystem::path& file) {
         // The parent of the settings file is the "settings" folder itself. With a regular file of
         // that name in place, the folder cannot be created and nothing can be saved beneath it.
         testing_support::writeFile(file.parent_path(), "not a folder");
       },
       "Not a directory"},
      {"a folder where the settings file should be",
       [](const std::filesystem::path& file) { std::filesystem::create_directories(file); }, "cannot read"},
  };
  for (const auto& [what, block, reason] : cases) {
    // The store and its settings objects go before the path changes under them. The view of the
    // previous case was local to the loop body and is already gone.
    store.reset();
    defaults.clear();
    // The previous case leaves either a file or a folder under this name, and remove_all takes
    // away both kinds. It also accepts a path that does not exist, as in the first pass.
    std::filesystem::remove_all(folder.path() / "settings");
    // Must be set before open(), which reads this member. The tests after the loop still use the
    // path set here.
    file = folder / "settings" / "defaults.json";
    block(file);
    store = open();
    auto view = makeView();
    // Searches for part of a text, since the warning holds the reason and the path within longer
    // wording. It reads the page anew on each call, so it can be used before and after a change.
    const auto told = [&](const std::string& words) {
      for (const auto& shown : visibleTexts(*view))
        if (shown.toStdString().find(words) != std::string::npos) return true;
      return false;
    };
    // A settings file that cannot be read is not enough for the warning: nothing has been changed
    // yet, so nothing is unsaved.
    EXPECT_FALSE(told("not saved")) << what;
    view->addFields()->phrase()->setText("kube ctl");
    view->addFields()->replacement()->setText("kubectl");
    view->addButton()->click();
    testing::processQtEvents();
    EXPECT_TRUE(visibleTexts(*view).contains("kube ctl")) << what;
    EXPECT_TRUE(told("Vocabulary is not saved")) << what << "\n"
                                                 << visibleTexts(*view).join("|").toStdString();
    EXPECT_TRUE(told(reason)) << what << "\n" << visibleTexts(*view).join("|").toStdString();
    EXPECT_TRUE(told(file.string())) << what;
    // Starting an edit clears refusals, never the warning that the list is not saved.
    click(*view, "Edit", 0);
    click(*view, "Cancel");
    EXPECT_TRUE(told("Vocabulary is not saved")) << what;
  }

  // The folder can be made again: the next change saves both entries and the warning goes.
  std::filesystem::remove_all(folder.path() / "settings");
  // Blocks the folder as the first case did, so the coming add can be kept in memory only.
  testing_support::writeFile(folder.path() / "settings", "not a folder");
  store.reset();
  defaults.clear();
  store = open();
  auto view = makeView();
  store->add("kube ctl", "kubectl");
  // With the blocking file gone the folder can be created. The next add then has to write the
  // whole list, including "kube ctl", whose own save failed.
  std::filesystem::remove(folder.path() / "settings");
  store->add("open ai", "OpenAI");
  testing::processQtEvents();
  for (const auto& shown : visibleTexts(*view))
    EXPECT_EQ(shown.toStdString().find("not saved"), std::string::npos);
  EXPECT_EQ(reopened(), (Pairs{{"kube ctl", "kubectl"}, {"open ai", "OpenAI"}}));
}

TEST_F(VocabularyViewTest, EditingTheQueryClearsAPendingDeletion) {
  auto view = makeView();
  click(*view, "Delete chat gpt");
  EXPECT_TRUE(store->pendingDeletion().has_value());
  // "chat gpt" still matches "c", so its row stays listed. The question must go because the
  // pending deletion was cleared, not because the row was filtered out.
  view->search()->setText("c");
  testing::processQtEvents();
  EXPECT_FALSE(store->pendingDeletion().has_value());
  EXPECT_FALSE(visibleTexts(*view).contains(QString::fromUtf8("Delete \u201Cchat gpt\u201D?")));
}

TEST_F(VocabularyViewTest, TheAddRowStacksWhenNarrowAndRenders) {
  auto view = makeView(760);
  EXPECT_TRUE(view->addInRow());
  EXPECT_TRUE(view->addFields()->inRow());
  const QString folderName = testing::pageRenderFolder();
  // Leaves the confirmation open so that it appears in the saved picture.
  click(*view, "Delete open ai");
  view->addFields()->phrase()->setText("zoom");
  // The replacement is still empty, so this brings up a refusal, which the picture then shows as
  // well.
  pressReturn(view->addFields()->replacement());
  testing::processQtEvents();
  ASSERT_TRUE(view->grab().toImage().save(folderName + "/Vocabulary-page.png"));

  // The row gives way in two steps: at 420 the button leaves the row of the fields, and at 320 the
  // two fields are stacked too.
  view->resize(420, 700);
  testing::processQtEvents();
  EXPECT_FALSE(view->addInRow());
  EXPECT_TRUE(view->addFields()->inRow()) << "the fields still fit side by side";
  view->resize(320, 700);
  // Before any posted layout request is delivered, as far as a busy machine may have got
  // when the page is drawn, and once they all are.
  EXPECT_THAT(testing::pastTheRightEdge(*view), ::testing::IsEmpty()) << "as resized";
  testing::processQtEvents();
  EXPECT_FALSE(view->addFields()->inRow());
  EXPECT_THAT(testing::pastTheRightEdge(*view), ::testing::IsEmpty()) << "settled";
  ASSERT_TRUE(view->grab().toImage().save(folderName + "/Vocabulary-page-narrow.png"));
  // Widening again must undo both steps, so the arrangement depends on the present width and not
  // on how it was reached.
  view->resize(760, 700);
  testing::processQtEvents();
  EXPECT_TRUE(view->addInRow());
  EXPECT_TRUE(view->addFields()->inRow());
}

}  // namespace
}  // namespace quedra
