/*
 * Checks two sides of the History page model: its filter, run over a table of lists and queries,
 * and its copy and selection, run against a pasteboard double. The copy part notes the stored
 * bytes and the Stats days before it copies, so an addition to either would show as a difference.
 * It then makes the pasteboard fail and passes the page an empty and a one-entry list, as a
 * changing search would.
 */
#include "Quedra/selftest/checks/HistorySearchChecks.hpp"

#include "Quedra/controller/HistoryPageModel.hpp"
#include "Quedra/selftest/doubles/TestPasteboard.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"

namespace quedra::selftest {
namespace {

// Words and seconds are taken from the caller as given and not worked out from the text.
HistoryEntry entry(std::string text, double offset, std::int64_t words, double seconds) {
  HistoryEntry made;
  made.text = std::move(text);
  made.date = platform::Date{kTestNow.secondsSinceReferenceDate + offset};
  made.wordCount = words;
  made.recordingDuration = seconds;
  made.model = kHistoryModel;
  return made;
}

void checkSearch(SelfTestRun& run) {
  const auto older = entry("An older NEEDLE\nwith layout", 0, 6, 2);
  const auto newest = entry("Newest needle", 60, 2, 1);
  const std::vector<HistoryEntry> list{newest, older};
  struct Case {
    std::vector<HistoryEntry> given;
    const char* query;
    std::vector<HistoryEntry> expected;
    const char* message;
  };
  // Lists are compared whole, so order counts as well as content. "older needle" matches "An older
  // NEEDLE" but not "Newest needle", which lacks "older".
  const Case cases[] = {
      {list, "", list, "Empty History search shows every entry newest first"},
      {list, "NeEdLe", list, "History search ignores case and preserves order"},
      {list, "older needle", {older}, "History search finds text in older entries"},
      {list, "missing", {}, "An unmatched History search has no results"},
      {{}, "needle", {}, "Searching empty History has no results"},
  };
  for (const auto& each : cases)
    expect(HistoryPageModel::entries(each.given, each.query) == each.expected, each.message);
  run.pass("History search — all entries, case-insensitive, older matches, newest-first order, no results");
}

void checkCopy(SelfTestRun& run) {
  auto storage = std::make_shared<InMemoryHistoryStorage>();
  HistoryController controller(run, storage, std::make_shared<InMemoryStatsStorage>());
  // The line break, the double space and the ampersand would expose trimming, joining or escaping
  // on the way to the clipboard.
  const auto copied = entry("Exact text\n  Keep spaces & punctuation.", 0, 6, 3);
  controller->history().record(copied);
  // Gives Stats a day to hold, so the later comparison is not between two empty lists.
  controller->stats().record(6, 3, std::nullopt, kTestNow);
  const auto days = controller->stats().days();
  const auto bytes = storage->load();

  TestPasteboard pasteboard;
  HistoryPageModel page(pasteboard);
  page.selectAndCopy(copied);
  expect(page.selectedID() == copied.id && page.feedback() == HistoryPageModel::Feedback::copied,
         "Selecting History shows the detail and Copied feedback");
  expect(pasteboard.contents == copied.text, "History copies exact text, including layout");
  page.selectAndCopy(copied);
  expect(pasteboard.writes == 2 && page.feedback() == HistoryPageModel::Feedback::copied,
         "Clicking the same History entry copies again");
  expect(controller->history().entries() == std::vector{copied} && storage->load() == bytes,
         "Copying History adds no entry and leaves storage unchanged");
  expect(controller->stats().days() == days, "Copying History adds nothing to Stats");

  pasteboard.fails = true;
  page.selectAndCopy(copied);
  expect(page.feedback() == HistoryPageModel::Feedback::failed,
         "A failed History clipboard write never shows Copied");
  // An empty visible list leaves nothing to select, and the failure shown for the old selection
  // goes with it.
  page.reconcileSelection({});
  expect(!page.selectedID() && !page.feedback(),
         "Filtering out the selected entry clears selection and feedback");
  // With nothing selected, the first visible entry is taken. The write count of 3 is two copies
  // plus the failed attempt, so selecting added none.
  page.reconcileSelection({copied});
  expect(page.selectedID() == copied.id && !page.feedback() && pasteboard.writes == 3,
         "Showing a search result selects its detail without copying");
  run.pass(
      "History copy — exact text, repeated click, feedback, no History entry or Stats, selection "
      "reconciliation");
}

}  // namespace

void checkHistorySearch(SelfTestRun& run) {
  checkSearch(run);
  checkCopy(run);
}

}  // namespace quedra::selftest
