/*
 * Runs whole dictations through a test controller and reads back what its History store, status
 * line and delivery doubles hold afterwards. Three groups run in turn, each with its own
 * controller and storages: completed dictations that must be recorded, events that must add
 * nothing, and a storage that fails on write. The store is held by reference and read again after
 * each step, so the checks see the live list with the newest entry in front.
 */
#include "Quedra/selftest/checks/HistoryRecordingChecks.hpp"

#include <algorithm>
#include <cmath>

#include "Quedra/controller/PasteLast.hpp"
#include "Quedra/selftest/doubles/FailingStorages.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/LowerCase.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"

namespace quedra::selftest {
namespace {

// For failure messages: it shows the name alone, so two apps that differ just in identifier print
// the same.
std::string appName(const std::optional<DestinationApp>& app) { return app ? "'" + app->name + "'" : "none"; }

void checkEntries(SelfTestRun& run) {
  HistoryController controller(run, std::make_shared<InMemoryHistoryStorage>(),
                               std::make_shared<InMemoryStatsStorage>());
  const auto notes = DestinationApp::make("com.example.notes", "Notes");
  controller.dictate({.text = "History keeps every word", .seconds = 2}, historyDelivery(run, notes));
  const auto& history = controller->history();
  expect(history.entries().size() == 1, "A completed dictation adds exactly one History entry" +
                                            got(static_cast<long long>(history.entries().size())));
  // This reference points into the live list, so it is used only before the second dictation,
  // which puts another entry in front.
  const auto& entry = history.entries().front();
  expect(controller->newestTranscript() == entry.text && entry.text == "History keeps every word",
         "The entry holds the final text" + got(entry.text));
  // Exact equality needs the injected clock to give the same time at the end of the dictation and
  // at this later read.
  expect(entry.date == controller.clock->now(), "The entry holds the completion time");
  expect(entry.app == notes,
         "The entry holds the destination app's identifier and name" + got(appName(entry.app)));
  expect(entry.wordCount == 4, "The entry holds the word count" + got(entry.wordCount));
  // The duration is floating point, so it may differ from 2 by a tiny rounding error.
  expect(std::abs(entry.recordingDuration - 2) < 1e-9,
         "The entry holds the recording duration, got " + std::to_string(entry.recordingDuration));
  expect(entry.model == kHistoryModel, "The entry holds the model" + got(entry.model));
  // The notice for a failed write contains the word "History", so its absence shows that no such
  // notice was added.
  expect(controller->status().starts_with("Paste sent") &&
             controller->status().find("History") == std::string::npos,
         "A saved entry leaves the delivery status unchanged" + got(controller->status()));

  // Off for this one dictation, which then stops at the copy. The entry must still name the
  // destination, here Mail, although nothing is pasted.
  controller->autoPaste.set(false);
  auto copyOnly = historyDelivery(run, DestinationApp::make("com.example.mail", "Mail"));
  controller.dictate({.text = "No paste was sent", .seconds = 1.5}, copyOnly);
  controller->autoPaste.set(true);
  std::vector<std::string> apps;
  // Collected only for the failure message, newest first.
  for (const auto& each : history.entries()) apps.push_back(each.app ? each.app->name : "none");
  expect(history.entries().size() == 2 &&
             history.entries().front().app == DestinationApp::make("com.example.mail", "Mail"),
         "A copied-only dictation records the frontmost app, got " + quotedList(apps));
  expect(history.entries().front().text == "No paste was sent", "The newest entry is listed first");
  expect(copyOnly.events->events.empty(), "With automatic paste off no key is sent");
  run.pass(
      "History recording — one entry per completed dictation with text, time, app, word count, duration, and "
      "model");
}

// Seeds one entry, then takes each path that must not record. The count is compared with 1 after
// every step, so a failure points to the step that added an entry.
void checkExclusions(SelfTestRun& run) {
  HistoryController controller(run, std::make_shared<InMemoryHistoryStorage>(),
                               std::make_shared<InMemoryStatsStorage>());
  const auto delivery = historyDelivery(run);
  const auto& history = controller->history();
  const auto count = [&] { return static_cast<long long>(history.entries().size()); };
  controller.dictate({.text = "The saved dictation"}, delivery);
  expect(count() == 1, "The seed dictation adds one entry" + got(count()));

  controller->pasteLast().paste();
  // Paste Last works in a task; both the clipboard and the count below mean something only when it
  // has ended.
  waitFor([&] { return !controller->pasteLast().task(); }, "Paste Last must finish");
  expect(delivery.pasteboard->contents == "The saved dictation", "Paste Last delivers the newest entry");
  expect(count() == 1, "Paste Last adds no History entry" + got(count()));

  // The text is not empty, so an entry would appear if silence did not end the dictation before
  // recording to History.
  controller.dictate({.text = "Too quiet", .silent = true}, delivery);
  expect(controller->status() == "No speech detected",
         "A silent recording reports no speech" + got(controller->status()));
  expect(count() == 1, "\"No speech detected\" adds no History entry" + got(count()));

  // Here the recording is not silent, and the empty text alone must keep the entry out.
  controller.dictate({.text = ""}, delivery);
  expect(count() == 1, "An empty final text adds no History entry" + got(count()));

  controller.dictate({.error = std::make_exception_ptr(SelfTestFailure("Injected transcription failure"))},
                     delivery);
  expect(controller->status().starts_with("Transcription failed"),
         "The failure is reported" + got(controller->status()));
  expect(count() == 1, "A failed transcription adds no History entry" + got(count()));

  controller.dictate({.text = "Never finished", .cancelled = true}, delivery);
  expect(controller->status() == "Cancelled", "The cancellation is reported" + got(controller->status()));
  expect(count() == 1, "A cancelled dictation adds no History entry" + got(count()));
  // An equal count would also hold if the seed had been replaced, so its text is compared too.
  expect(history.entries().front().text == "The saved dictation",
         "Only the completed dictation is in History");
  run.pass("History exclusions — Paste Last, no speech, empty text, failure, and cancellation add no entry");
}

void checkWriteFailure(SelfTestRun& run) {
  HistoryController controller(run, std::make_shared<FailingHistoryStorage>(),
                               std::make_shared<InMemoryStatsStorage>());
  // The sink shares ownership of this vector. The controller is declared earlier and so destroyed
  // later, and its store may hold the sink after this local pointer is gone.
  auto diagnostics = std::make_shared<std::vector<HistoryPersistenceDiagnostic>>();
  controller->history().setDiagnosticSink(
      [diagnostics](const HistoryPersistenceDiagnostic& diagnostic) { diagnostics->push_back(diagnostic); });
  auto delivery = historyDelivery(run);
  // A fixed name makes the start of the status predictable: "Paste sent to TestApp".
  delivery.dependencies.destinationName = [](std::int32_t) { return std::optional<std::string>("TestApp"); };
  controller.dictate({.text = "Unsaved but delivered"}, delivery);
  const auto& status = controller->status();
  expect(delivery.pasteboard->contents == "Unsaved but delivered",
         "A failed History write leaves the clipboard copy unchanged");
  expect(delivery.events->events.size() == 2, "A failed History write leaves the paste unchanged");
  // Start and end are compared separately, which leaves the words between them free to change.
  expect(status.starts_with("Paste sent to TestApp") && status.ends_with(" \u00B7 Not saved to History"),
         "A failed History write keeps the outcome and adds a quiet notice" + got(status));
  // Lower case first, so "Fail", "failed" and "failure" are all caught by one search.
  expect(lowerCase(status).find("fail") == std::string::npos,
         "A failed History write is never a failed dictation" + got(status));
  expect(diagnostics->size() == 1,
         "A failed History write is logged" + got(static_cast<long long>(diagnostics->size())));
  const auto& category = diagnostics->front().category;
  expect(category.kind == HistoryPersistenceCategory::Kind::appendFailed,
         "A failed History write is logged as appendFailed" + got(category.description()));
  expect(category.value >= 1, "The diagnostic reports the record's size");
  // "Unsaved" is the first word of the dictated text; finding it in the version or the description
  // would mean that the transcript had reached the log.
  expect(diagnostics->front().appVersion.find("Unsaved") == std::string::npos &&
             category.description().find("Unsaved") == std::string::npos,
         "The diagnostic carries no transcript text");
  // The write failed, yet the list in memory keeps the entry. The empty test comes first because
  // front() on an empty vector is undefined.
  expect(!controller->history().entries().empty() &&
             controller->history().entries().front().text == "Unsaved but delivered",
         "A failed write keeps the entry for this session");
  run.pass("History write failure — delivery unchanged, logged, quiet notice, never a failed dictation");
}

}  // namespace

void checkHistoryRecording(SelfTestRun& run) {
  checkEntries(run);
  checkExclusions(run);
  checkWriteFailure(run);
}

}  // namespace quedra::selftest
