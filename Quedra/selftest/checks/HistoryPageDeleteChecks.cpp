/*
 * Drives the History page model through row deletes and Delete all, against three stores: the one
 * inside a full controller, a separate in-memory one with three entries, and one whose storage
 * fails. Steps on the same store start from the entries and selection that the step before left,
 * so their order matters. The controller's store is emptied one entry at a time, with the Paste
 * Last menu item and a real paste checked between the deletes.
 */
#include "Quedra/selftest/checks/HistoryPageDeleteChecks.hpp"

#include "Quedra/controller/HistoryPageModel.hpp"
#include "Quedra/controller/PasteLast.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/controller/StatusMenuBuilder.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/doubles/FailingStorages.hpp"
#include "Quedra/selftest/doubles/TestPasteboard.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"

namespace quedra::selftest {
namespace {

// The date is kTestNow plus `offset` seconds, so the age of an entry is fixed by the caller and
// not by the clock. The other values are constants, as entries are compared whole.
HistoryEntry entry(std::string text, double offset) {
  HistoryEntry made;
  made.text = std::move(text);
  made.date = platform::Date{kTestNow.secondsSinceReferenceDate + offset};
  made.wordCount = 3;
  made.recordingDuration = 1;
  made.model = kHistoryModel;
  return made;
}

// Drops diagnostics from the stores built directly here; the failing store is judged by the page's
// feedback and the entries it keeps.
const HistoryStore::DiagnosticSink ignore = [](const HistoryPersistenceDiagnostic&) {};

}  // namespace

void checkHistoryPageDelete(SelfTestRun& run) {
  HistoryController controller(run, std::make_shared<InMemoryHistoryStorage>(),
                               std::make_shared<InMemoryStatsStorage>());
  auto& history = controller->history();
  const auto older = entry("Older History entry", 0), newest = entry("Newest History entry", 60);
  history.record(older);
  history.record(newest);
  TestPasteboard pasteboardA;
  HistoryPageModel a(pasteboardA);
  a.setConfirmingDeleteAll(true);
  expect(a.confirmingDeleteAll() && history.entries() == std::vector{newest, older},
         "Delete all asks for confirmation before deleting anything");
  a.setConfirmingDeleteAll(false);
  // Cancel is the cleared flag above. Confirming after it must do nothing, because a confirmation
  // counts only while the question is open.
  a.confirmDeleteAll(history);
  expect(!a.confirmingDeleteAll() && history.entries() == std::vector{newest, older},
         "Cancelling Delete all keeps every entry");

  HistoryStore m(std::make_shared<InMemoryHistoryStorage>(), ignore);
  TestPasteboard q;
  HistoryPageModel b(q);
  const auto first = entry("First of three", 0), second = entry("Second of three", 1),
             third = entry("Third of three", 2);
  // Recorded oldest first, so the list reads third, second, first, and "next" means the next older
  // entry.
  for (const auto& each : {first, second, third}) m.record(each);
  b.selectAndCopy(second);
  // The selected entry is at index 1. Once it is gone, index 1 holds first, which takes the
  // selection.
  b.deleteEntry(second, m, m.entries());
  expect(m.entries() == std::vector{third, first} && b.selectedID() == first.id,
         "Deleting the selected middle entry selects the next one, not the newest");
  // Now first is at the end with nothing after it, so the selection falls back to third.
  b.deleteEntry(first, m, m.entries());
  expect(m.entries() == std::vector{third} && b.selectedID() == third.id,
         "Deleting the selected last entry selects the one before it");
  m.record(second);
  q.contents = "Clipboard before the row delete";
  // The count is kept beside the text because writing the same text again would leave the contents
  // equal.
  const int writes = q.writes;
  b.deleteEntry(second, m, m.entries());
  expect(m.entries() == std::vector{third} && b.selectedID() == third.id && !b.feedback(),
         "A row's Delete removes that entry and keeps the selection");
  expect(q.writes == writes && q.contents == "Clipboard before the row delete",
         "Deleting from a row leaves the clipboard unchanged");

  a.selectAndCopy(newest);
  a.deleteEntry(newest, history, history.entries());
  expect(history.entries() == std::vector{older} && a.selectedID() == older.id && !a.feedback(),
         "Deleting the selected entry selects the next one");
  auto& builder = controller->statusMenu().builder();
  const auto menu = builder.build();
  builder.menuNeedsUpdate(*menu);
  const auto* pasteItem = menu->item("pasteLastTranscript");
  expect(pasteItem && pasteItem->enabled && controller->newestTranscript() == "Older History entry",
         "After the newest entry is deleted, Paste Last offers the next newest");
  const auto delivery = historyDelivery(run);
  delivery.install(*controller);
  // The paste runs as a task, so the clipboard is read only once that task is gone.
  controller->pasteLast().paste();
  waitFor([&] { return !controller->pasteLast().task(); }, "Paste Last must finish");
  expect(delivery.pasteboard->contents == "Older History entry",
         "Paste Last pastes the next newest entry after a deletion" + got(delivery.pasteboard->contents));
  a.deleteEntry(older, history, history.entries());
  // `pasteItem` still points into the same menu, so this update has to change the item in place.
  builder.menuNeedsUpdate(*menu);
  expect(history.entries().empty() && !pasteItem->enabled && !controller->newestTranscript(),
         "After the last entry is deleted, Paste Last is disabled");

  HistoryStore g(std::make_shared<FailingHistoryStorage>(), ignore);
  // The entry stays in memory although its storage fails, which gives the delete something to
  // refuse.
  g.record(older);
  a.deleteEntry(older, g, g.entries());
  expect(a.feedback() == HistoryPageModel::Feedback::deleteFailed && g.entries() == std::vector{older},
         "A failed delete keeps the entry and shows the failure");
  a.setConfirmingDeleteAll(true);
  a.confirmDeleteAll(g);
  expect(a.feedback() == HistoryPageModel::Feedback::deleteFailed && g.entries() == std::vector{older},
         "A failed Delete all keeps every entry and shows the failure");
  run.pass(
      "History page delete — next entry selected, row Delete leaves the clipboard, Delete all confirms and "
      "Cancel "
      "keeps all, Paste Last follows deletions, failures shown");
}

}  // namespace quedra::selftest
