/*
 * Exercises the history page's search, selection, copying and deleting, and the text its rows
 * show. The fixture records three entries in a store over in-memory storage, and the page model
 * writes to a pasteboard double, so either side can be made to refuse. Tests pass the model a
 * visible list, sometimes filtered by a query first, then check its selected ID and feedback
 * against what the store, the stored bytes and the pasteboard hold. Setup fixes the process-wide
 * ICU locale, because the row texts depend on it.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <stdexcept>

#include "Quedra/controller/HistoryPageModel.hpp"
#include "Quedra/controller/HistoryRows.hpp"
#include "Quedra/delivery/PasteboardWriting.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"

namespace quedra {
namespace {

using Feedback = HistoryPageModel::Feedback;

// An attempt is recorded before the answer is given, so a refused copy also counts in `writes`.
struct RecordingPasteboard final : PasteboardWriting {
  bool accepts = true;
  std::vector<std::string> writes;
  bool setTranscript(const std::string& text) override {
    writes.push_back(text);
    return accepts;
  }
};

// An in-memory history whose rewrites can be refused.
struct SwitchableStorage final : HistoryStorage {
  InMemoryHistoryStorage inner;
  // Affects rewrites only: loading and appending still work. The throw comes before `inner` is
  // touched, so a refused rewrite leaves the stored bytes as they were.
  bool refuse = false;
  std::optional<std::string> load() override { return inner.load(); }
  void append(std::string_view record) override { inner.append(record); }
  void replace(std::string_view bytes) override {
    if (refuse) throw std::runtime_error("refused");
    inner.replace(bytes);
  }
};

HistoryEntry entry(std::string text, std::optional<DestinationApp> app = std::nullopt) {
  HistoryEntry e;
  e.text = std::move(text);
  e.app = std::move(app);
  // A fixed date that falls in 2026, which the detail date check in the last test relies on. The
  // model ID below must likewise stay one that SupportedModels knows.
  e.date = platform::Date{800000000};
  e.model = "parakeet-tdt-0.6b-v3";
  return e;
}

std::vector<std::string> texts(const std::vector<HistoryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.text);
  return out;
}

class HistoryPageModelTest : public ::testing::Test {
 protected:
  // Also called in the middle of a test to start again with three entries. That replaces the
  // storage and the store, so references obtained through at() before it are no longer valid; the
  // pasteboard and `model` keep their state.
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    storage = std::make_shared<SwitchableStorage>();
    store = std::make_unique<HistoryStore>(storage, [](const HistoryPersistenceDiagnostic&) {});
    // Recorded oldest first: the store lists newest first.
    for (const char* text : {"oldest", "middle", "newest"}) store->record(entry(text));
  }
  // Index 0 is "newest", 1 "middle" and 2 "oldest". The reference points into the store's own
  // list, so after a deletion the same index can name another entry.
  const HistoryEntry& at(std::size_t index) const { return store->entries()[index]; }

  RecordingPasteboard pasteboard;
  std::shared_ptr<SwitchableStorage> storage;
  std::unique_ptr<HistoryStore> store;
  HistoryPageModel model{pasteboard};
};

TEST(HistoryPageModelSearch, MatchesTextOnlyIgnoringCaseAndNeverTrimsTheQuery) {
  const std::vector<HistoryEntry> all{entry("first line\nwith a NEEDLE inside"), entry("no match here"),
                                      entry("needle"), entry("Stra\u00DFe and \u00C9COLE"),
                                      entry("nospace", DestinationApp{"org.needle.app", "Needle"})};
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  } cases[] = {
      {"", texts(all)},
      {"NeEdLe", {all[0].text, all[2].text}},
      {" ", {all[0].text, all[1].text, all[3].text}},
      {" needle ", {all[0].text}},  // untrimmed: the bare "needle" is not found
      {"STRASSE", {all[3].text}},
      {"\u00E9cole", {all[3].text}},
      {"zebra", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(HistoryPageModel::entries(all, c.query)), c.expected) << "query '" << c.query << "'";
  EXPECT_TRUE(HistoryPageModel::entries({}, "needle").empty());
}

TEST_F(HistoryPageModelTest, CopyWritesTheWholeTextEveryTimeAndReportsRefusal) {
  model.selectAndCopy(at(1));
  model.selectAndCopy(at(1));
  EXPECT_EQ(model.selectedID(), at(1).id);
  EXPECT_EQ(model.feedback(), Feedback::copied);
  EXPECT_EQ(pasteboard.writes, (std::vector<std::string>{"middle", "middle"}));

  pasteboard.accepts = false;
  model.selectAndCopy(at(0));
  EXPECT_EQ(model.selectedID(), at(0).id) << "still selected, so a click retries";
  EXPECT_EQ(model.feedback(), Feedback::failed);
  EXPECT_EQ(history_rows::copyFeedback(model.feedback()),
            "Couldn\u2019t copy. Click the entry to try again.");
  EXPECT_FALSE(history_rows::deletionWarning(model.feedback()));
}

TEST_F(HistoryPageModelTest, ReconcilingFollowsTheVisibleListWithoutCopying) {
  model.reconcileSelection(store->entries());
  EXPECT_EQ(model.selectedID(), at(0).id) << "the newest visible entry";
  EXPECT_FALSE(model.feedback());

  model.selectAndCopy(at(2));
  model.reconcileSelection(store->entries());
  EXPECT_EQ(model.feedback(), Feedback::copied) << "a visible selection keeps its feedback";

  // The filter leaves only "middle", which hides the selected "oldest": the selection moves to the
  // first visible entry and the feedback for the old one goes.
  model.reconcileSelection(HistoryPageModel::entries(store->entries(), "midd"));
  EXPECT_EQ(model.selectedID(), at(1).id);
  EXPECT_FALSE(model.feedback());

  model.reconcileSelection({});
  EXPECT_FALSE(model.selectedID());
  // The single write is the explicit copy above; none of the four reconciliations added one.
  EXPECT_EQ(pasteboard.writes.size(), 1u);
}

TEST_F(HistoryPageModelTest, DeletingTheSelectionMovesToItsOlderNeighbour) {
  struct Case {
    std::size_t selected, deleted;
    std::optional<std::string> expected;
  } cases[] = {
      {1, 1, "oldest"},  // the middle one: the next older
      {2, 2, "middle"},  // the last one: the one before it
      {0, 2, "newest"},  // another entry: the selection stays
  };
  for (const auto& c : cases) {
    SetUp();
    HistoryPageModel page{pasteboard};
    // A copy, so the deleted entry's text can still be read from it after the store has dropped
    // it.
    const auto visible = store->entries();
    page.selectAndCopy(visible[c.selected]);
    page.deleteEntry(visible[c.deleted], *store, visible);
    ASSERT_TRUE(page.selectedID());
    const auto selected = std::find_if(store->entries().begin(), store->entries().end(),
                                       [&](const HistoryEntry& e) { return e.id == *page.selectedID(); });
    ASSERT_NE(selected, store->entries().end());
    EXPECT_EQ(selected->text, c.expected);
    EXPECT_FALSE(page.feedback()) << "a deletion clears the copy feedback";
    EXPECT_EQ(store->entries().size(), 2u);
    // Looks in the stored bytes too: the deletion must reach the storage and not just the list in
    // memory.
    EXPECT_EQ(storage->inner.data.find(visible[c.deleted].text), std::string::npos);
  }
  // The page may hand over the store's own list, which the deletion shortens.
  SetUp();
  model.selectAndCopy(at(1));
  // The entry passed is itself an element of the list being shortened. Its ID and its neighbour
  // have to be worked out before the removal, since afterwards "oldest" sits at index 1.
  model.deleteEntry(at(1), *store, store->entries());
  ASSERT_TRUE(model.selectedID());
  EXPECT_EQ(*model.selectedID(), at(1).id) << "the older neighbour, not the newest";
  EXPECT_EQ(at(1).text, "oldest");

  // "oldest" is still in the store but not in this filtered list. Neighbours come from the visible
  // entries, so nothing is left to select.
  const auto only = HistoryPageModel::entries(store->entries(), "newest");
  model.selectAndCopy(only[0]);
  model.deleteEntry(only[0], *store, only);
  EXPECT_FALSE(model.selectedID()) << "deleting the only visible entry selects nothing";
}

TEST_F(HistoryPageModelTest, RefusedDeletionsKeepEverythingAndWarn) {
  const auto visible = store->entries();
  model.selectAndCopy(visible[1]);
  // Set after the copy, so the failed deletion has to replace the `copied` feedback while leaving
  // the selection alone.
  storage->refuse = true;
  model.deleteEntry(visible[1], *store, visible);
  EXPECT_EQ(store->entries().size(), 3u);
  EXPECT_EQ(model.selectedID(), visible[1].id);
  EXPECT_EQ(model.feedback(), Feedback::deleteFailed);
  EXPECT_EQ(history_rows::deletionWarning(model.feedback()),
            "Couldn\u2019t delete. Nothing was removed; try again.");
  EXPECT_FALSE(history_rows::copyFeedback(model.feedback()));

  model.setConfirmingDeleteAll(true);
  model.confirmDeleteAll(*store);
  // The confirmation closes even when the deletion is refused, so another try has to ask again.
  EXPECT_FALSE(model.confirmingDeleteAll());
  EXPECT_EQ(store->entries().size(), 3u);
  EXPECT_EQ(model.feedback(), Feedback::deleteFailed);
  EXPECT_EQ(pasteboard.writes.size(), 1u) << "deleting never writes the pasteboard";
}

TEST_F(HistoryPageModelTest, DeleteAllNeedsTheConfirmation) {
  // Without the confirmation being open this does nothing, and all three entries stay.
  model.confirmDeleteAll(*store);
  EXPECT_EQ(store->entries().size(), 3u);
  model.setConfirmingDeleteAll(true);
  model.confirmDeleteAll(*store);
  EXPECT_TRUE(store->entries().empty());
  EXPECT_TRUE(storage->inner.data.empty());
  EXPECT_FALSE(model.feedback());
  EXPECT_FALSE(model.confirmingDeleteAll());
}

TEST(HistoryRows, ShowDestinationPreviewAndLocaleFormattedMetadata) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  // The name is preferred, then the ID, then a fixed text; an entry with no app at all is worded
  // differently from an app with both fields empty.
  struct Case {
    std::optional<DestinationApp> app;
    const char* expected;
  } cases[] = {
      {std::nullopt, "No destination app"},
      {DestinationApp{"org.kde.kate", "Kate"}, "Kate"},
      {DestinationApp{"org.kde.kate", ""}, "org.kde.kate"},
      {DestinationApp{"", ""}, "Unknown app"},
  };
  for (const auto& c : cases) EXPECT_EQ(history_rows::destination(entry("x", c.app)), c.expected);

  // 99 letters, then a flag and an accented letter built of two code points each: one
  // user-perceived character apiece.
  HistoryEntry longEntry = entry(std::string(99, 'a') + "\U0001F1E9\U0001F1EAe\u0301 tail");
  // The preview holds 100 user-perceived characters: 99 letters plus the flag. The accented letter
  // would be the 101st. Counting code points instead would cut the flag in half.
  EXPECT_EQ(history_rows::preview(longEntry), std::string(99, 'a') + "\U0001F1E9\U0001F1EA");
  EXPECT_EQ(history_rows::preview(entry("two\nlines")), "two\nlines");

  longEntry.wordCount = 1234567;
  longEntry.recordingDuration = 3;
  EXPECT_EQ(history_rows::words(longEntry), "1,234,567");
  EXPECT_EQ(history_rows::duration(longEntry), "3.0 seconds");
  EXPECT_EQ(history_rows::model(longEntry), SupportedModels::model("parakeet-tdt-0.6b-v3")->title);
  // An ID with no supported model behind it is shown as it is.
  longEntry.model = "my-own-model";
  EXPECT_EQ(history_rows::model(longEntry), "my-own-model");
  EXPECT_EQ(
      history_rows::accessibilityLabel(longEntry),
      "No destination app, " + history_rows::listDate(longEntry) + ": " + history_rows::preview(longEntry));
  EXPECT_NE(history_rows::detailDate(longEntry).find("2026"), std::string::npos);
}

}  // namespace
}  // namespace quedra
