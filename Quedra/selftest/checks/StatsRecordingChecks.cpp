/*
 * Dictates through a complete controller and compares what Stats and History hold afterwards. Each
 * check picks its storages by need: in memory for counts, failing ones for lost writes, files
 * where the bytes matter. On the fixture, a dot reaches its own dictate helper and an arrow
 * reaches the controller inside it. The independence check has its own entry point and keeps both
 * stores on files in one folder, so that clearing either can be compared with the other byte for
 * byte.
 */
#include "Quedra/selftest/checks/StatsRecordingChecks.hpp"

#include <algorithm>
#include <cmath>

#include "Quedra/controller/HistoryPageModel.hpp"
#include "Quedra/controller/PasteLast.hpp"
#include "Quedra/controller/StatsResetModel.hpp"
#include "Quedra/controller/StatsSummary.hpp"
#include "Quedra/selftest/doubles/FailingStorages.hpp"
#include "Quedra/selftest/doubles/TestPasteboard.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/LowerCase.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/FileStatsStorage.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"

namespace quedra::selftest {
namespace {

// Overloaded with the version for totals below. Days report recording time in seconds, totals in
// minutes, so the two outputs cannot be compared number for number.
std::string describe(const std::vector<StatsDay>& days) {
  std::string out = "[";
  for (const auto& day : days)
    out += (out.size() > 1 ? ", " : "") + day.day + " words " + std::to_string(day.words) + " seconds " +
           std::to_string(day.recordingSeconds) + " dictations " + std::to_string(day.dictations) + " apps " +
           quotedList(day.appBundleIdentifiers);
  return out + "]";
}

std::string describe(const StatsTotals& totals) {
  return "words " + std::to_string(totals.words) + ", minutes " + std::to_string(totals.minutes) +
         ", dictations " + std::to_string(totals.dictations) + ", apps " + std::to_string(totals.apps);
}

void checkCounts(SelfTestRun& run) {
  HistoryController controller(run, std::make_shared<InMemoryHistoryStorage>(),
                               std::make_shared<InMemoryStatsStorage>());
  const auto delivery = historyDelivery(run, DestinationApp::make("com.example.notes", "Notes"));
  controller.dictate({.text = "Stats count these five words", .seconds = 2}, delivery);
  // A reference to the store's own list, not a copy, so the second dictation below shows up in it
  // without another call.
  const auto& days = controller->stats().days();
  expect(days.size() == 1, "A completed dictation adds to one day, got " + describe(days));
  // Guards the two front() calls that follow, which are undefined on an empty list.
  expect(!controller->history().entries().empty(), "No Stats day or History entry");
  // This reference and the entry's are used only up to the next dictation, which may move the
  // elements of either list.
  const auto& day = days.front();
  const auto& entry = controller->history().entries().front();
  expect(day.dictations == 1, "A completed dictation adds one dictation" + got(day.dictations));
  expect(day.words == 5 && entry.wordCount == 5, "Stats words equal the History entry's count, got " +
                                                     std::to_string(day.words) + ", " +
                                                     std::to_string(entry.wordCount));
  // The two stores must agree exactly, since they should record the same measured duration. The
  // distance from the scripted 2 seconds gets a small tolerance because that is a floating-point
  // value.
  expect(day.recordingSeconds == entry.recordingDuration && std::abs(day.recordingSeconds - 2) < 1e-9,
         "Stats adds the recording duration, got " + std::to_string(day.recordingSeconds));
  expect(
      day.appBundleIdentifiers == std::vector<std::string>{"com.example.notes"},
      "Stats records the destination app's bundle identifier, got " + quotedList(day.appBundleIdentifiers));
  expect(controller->status().starts_with("Paste sent") &&
             controller->status().find("Stats") == std::string::npos,
         "Saved counts leave the delivery status unchanged" + got(controller->status()));
  // Two more words bring the day from 5 to 7, and the repeated app must still be listed once.
  controller.dictate({.text = "Two more", .seconds = 1}, delivery);
  expect(days.size() == 1 && days.back().dictations == 2 && days.back().words == 7 &&
             days.back().appBundleIdentifiers == std::vector<std::string>{"com.example.notes"},
         "A second dictation adds to the same day, got " + describe(days));
  run.pass(
      "Stats recording — one dictation, its words, recording time, and app per completed dictation, from the "
      "one "
      "word count");
}

// One counted dictation gives a baseline that is not empty. Each excluded action then runs in the
// same controller, so a stray count from one step would also upset the steps after it.
void checkExclusions(SelfTestRun& run) {
  HistoryController controller(run, std::make_shared<InMemoryHistoryStorage>(),
                               std::make_shared<InMemoryStatsStorage>());
  const auto delivery = historyDelivery(run);
  const auto& days = controller->stats().days();
  controller.dictate({.text = "The counted dictation"}, delivery);
  expect(!days.empty() && days.front().dictations == 1, "The seed dictation is counted");
  // A copy, unlike the live reference above it. Comparing two references to the same list would
  // always succeed.
  const auto seed = days;
  controller->pasteLast().paste();
  // Paste Last runs as a task, so comparing before it has finished could miss a count it adds
  // late.
  waitFor([&] { return !controller->pasteLast().task(); }, "Paste Last must finish");
  expect(days == seed, "Paste Last adds nothing to Stats");
  // The status is checked together with the counts to prove that the dictation really took the
  // silent path and did not stay uncounted for some other reason.
  controller.dictate({.text = "Too quiet", .silent = true}, delivery);
  expect(controller->status() == "No speech detected" && days == seed,
         "\"No speech detected\" adds nothing to Stats");
  controller.dictate({.text = ""}, delivery);
  expect(days == seed, "An empty final text adds nothing to Stats");
  controller.dictate({.error = std::make_exception_ptr(SelfTestFailure("Injected transcription failure"))},
                     delivery);
  expect(controller->status().starts_with("Transcription failed") && days == seed,
         "A failed transcription adds nothing to Stats");
  controller.dictate({.text = "Never finished", .cancelled = true}, delivery);
  expect(controller->status() == "Cancelled" && days == seed, "A cancelled dictation adds nothing to Stats");
  run.pass("Stats exclusions — Paste Last, no speech, empty text, failure, and cancellation add nothing");
}

// Fixes the destination's name whatever process is asked about, so the delivery status can be
// matched as "Paste sent to TestApp" on any machine.
DeliveryFixture testAppDelivery(const SelfTestRun& run) {
  auto delivery = historyDelivery(run);
  delivery.dependencies.destinationName = [](std::int32_t) { return std::optional<std::string>("TestApp"); };
  return delivery;
}

// Loses the Stats write alone first, then both the Stats and History writes. In both cases the
// paste has to succeed, and only a short notice at the end of the status tells the user.
void checkWriteFailure(SelfTestRun& run) {
  HistoryController a(run, std::make_shared<InMemoryHistoryStorage>(),
                      std::make_shared<ThrowingStatsStorage>());
  // Shared with the sink, which holds its own reference. This variable is destroyed before the
  // controller declared above it, so a plain local list captured by reference could be used after
  // its end.
  auto diagnostics = std::make_shared<std::vector<StatsPersistenceDiagnostic>>();
  a->stats().setDiagnosticSink([diagnostics](const auto& diagnostic) { diagnostics->push_back(diagnostic); });
  const auto delivery = testAppDelivery(run);
  a.dictate({.text = "Uncounted but delivered"}, delivery);
  const auto& status = a->status();
  expect(delivery.pasteboard->contents == "Uncounted but delivered" && delivery.events->events.size() == 2,
         "A failed Stats write leaves the clipboard copy and paste unchanged");
  // Pins both ends of the status: the delivery outcome comes first and the notice last, whatever
  // stands between them.
  expect(status.starts_with("Paste sent to TestApp") && status.ends_with(" \u00B7 Not saved to Stats"),
         "A failed Stats write keeps the outcome and adds a quiet notice" + got(status));
  // Lowercased first, so that "Failed" and "failure" are caught as well.
  expect(lowerCase(status).find("fail") == std::string::npos,
         "A failed Stats write is never a failed dictation" + got(status));
  expect(diagnostics->size() == 1,
         "A failed Stats write is logged" + got(static_cast<long long>(diagnostics->size())));
  const auto category = diagnostics->front().category;
  expect(category.kind == StatsPersistenceCategory::Kind::replaceFailed,
         "A failed Stats write is logged as replaceFailed" + got(category.description()));
  expect(category.value >= 1, "The diagnostic reports the document's size");
  expect((diagnostics->front().appVersion + category.description()).find("Uncounted") == std::string::npos,
         "The diagnostic carries no transcript text");
  expect(a->history().entries().size() == 1, "A failed Stats write still saves the History entry");

  HistoryController b(run, std::make_shared<FailingHistoryStorage>(),
                      std::make_shared<FailingStatsStorage>());
  // Both stores get empty sinks, as this half looks only at the status text.
  b->history().setDiagnosticSink([](const auto&) {});
  b->stats().setDiagnosticSink([](const auto&) {});
  b.dictate({.text = "Neither saved"}, testAppDelivery(run));
  const auto& both = b->status();
  // Counts how often the notice begins in the status. " · Not saved to History or Stats" gives 1,
  // while two separate notices would give 2. Checking the ending alone would miss an extra notice
  // earlier in the text.
  const auto notices = [&] {
    std::size_t count = 0;
    for (auto at = both.find(" \u00B7 Not saved"); at != std::string::npos;
         at = both.find(" \u00B7 Not saved", at + 1))
      ++count;
    return count;
  }();
  expect(both.starts_with("Paste sent to TestApp") &&
             both.ends_with(" \u00B7 Not saved to History or Stats") && notices == 1,
         "Two failed writes share one quiet notice" + got(both));
  run.pass("Stats write failure — delivery unchanged, logged by count, one quiet notice shared with History");
}

// History holds the phrase, so the dictation did go through; the Stats file must then show its
// counts and none of its words.
void checkCanary(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-stats-");
  HistoryController controller(run, std::make_shared<InMemoryHistoryStorage>(),
                               std::make_shared<FileStatsStorage>(folder / "stats.json"));
  const auto phrase = canaryPhrase();
  controller.dictate({.text = phrase}, historyDelivery(run));
  expect(!controller->history().entries().empty() && controller->history().entries().front().text == phrase,
         "The canary dictation completed");
  expect(folderListing(folder) == std::vector<std::string>{"stats.json"},
         "The canary dictation wrote the Stats file only, got " + quotedList(folderListing(folder)));
  const auto text = fileBytes(folder / "stats.json");
  // Searches the raw text, so the field names and the lack of a space after the colon are part of
  // what is expected. The phrase counts as three words.
  expect(text.find("\"words\":3") != std::string::npos && text.find("\"dictations\":1") != std::string::npos,
         "The Stats file holds the canary's counts, got " + text);
  std::size_t start = 0;
  // Tests the words one by one, so a partial leak is found too. For the last word find returns
  // npos, which min cuts down to the phrase's length; start then moves one past it and the loop
  // ends. For "ab cd" the steps are 0 to 2, then 3 to 5, then start is 6. The phrase needs single
  // spaces: an empty word would be found in any text and fail the check.
  while (start < phrase.size()) {
    const auto end = std::min(phrase.find(' ', start), phrase.size());
    const auto word = phrase.substr(start, end - start);
    expect(lowerCase(text).find(lowerCase(word)) == std::string::npos,
           "The Stats file holds no transcript text, found '" + word + "'");
    start = end + 1;
  }
  run.pass("Stats canary — a unique dictated phrase is absent from the Stats file, which holds its counts");
}

}  // namespace

void checkStatsRecording(SelfTestRun& run) {
  checkCounts(run);
  checkExclusions(run);
  checkWriteFailure(run);
  checkCanary(run);
}

// Clears History and looks at Stats, then resets Stats and looks at History. Each half checks the
// values in memory, the bytes on disk and a fresh store on the same file, since one could change
// without the others.
void checkStatsHistoryIndependence(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-independence-");
  const auto historyFile = folder / "history.jsonl", statsFile = folder / "stats.json";
  HistoryController controller(run, std::make_shared<FileHistoryStorage>(historyFile),
                               std::make_shared<FileStatsStorage>(statsFile));
  const auto delivery = historyDelivery(run, DestinationApp::make("com.example.notes", "Notes"));
  controller.dictate({.text = "First counted dictation"}, delivery);
  controller.dictate({.text = "Second counted dictation here"}, delivery);
  auto& history = controller->history();
  auto& stats = controller->stats();
  // Copies taken before the deletion, because the two names above refer to the live stores.
  const auto daysBefore = stats.days();
  const auto totalsBefore = StatsSummary::totals(daysBefore);
  // Three words and four words give the total of 7.
  expect(history.entries().size() == 2 && totalsBefore.words == 7 && totalsBefore.dictations == 2,
         "Both dictations are in History and Stats, got " + std::to_string(history.entries().size()) +
             " entries and " + describe(totalsBefore));
  const auto statsBytes = fileBytes(statsFile);
  TestPasteboard pasteboard;
  HistoryPageModel page(pasteboard);
  page.setConfirmingDeleteAll(true);
  page.confirmDeleteAll(history);
  expect(history.entries().empty(), "Delete all empties History");
  expect(stats.days() == daysBefore && StatsSummary::totals(stats.days()) == totalsBefore,
         "Delete all in History leaves every Stats total unchanged");
  expect(fileBytes(statsFile) == statsBytes, "Delete all in History leaves the Stats file unchanged");
  expect(StatsStore(std::make_shared<FileStatsStorage>(statsFile)).days() == daysBefore,
         "Stats read back unchanged after Delete all and a relaunch");

  // History is empty after Delete all, so it needs a new entry; otherwise the reset would have
  // nothing to spare and the comparison would pass on two empty lists.
  controller.dictate({.text = "Kept through the reset"}, delivery);
  const auto entriesBefore = history.entries();
  const auto historyBytes = fileBytes(historyFile);
  StatsResetModel reset;
  // The request has to come first, because confirming without one pending changes nothing.
  reset.requestReset();
  reset.confirmReset(stats);
  expect(stats.days().empty(), "Reset empties Stats");
  expect(history.entries() == entriesBefore && !entriesBefore.empty() &&
             entriesBefore.front().text == "Kept through the reset",
         "Reset leaves every History entry unchanged");
  expect(fileBytes(historyFile) == historyBytes, "Reset leaves the History file unchanged");
  expect(HistoryStore(std::make_shared<FileHistoryStorage>(historyFile)).entries() == entriesBefore,
         "History reads back unchanged after a reset and a relaunch");
  run.pass(
      "Stats and History independence — Delete all keeps every Stats total and file byte, Reset keeps every "
      "History entry and file byte, on file storage");
}

}  // namespace quedra::selftest
