/*
 * Checks search and two-step deletion on a vocabulary held in memory, then follows the memory
 * display through loading, hiding, switching, stopping and closing. The memory half replaces the
 * controller's measurement source and visibility test with scripted ones, changes one condition at
 * a time, and judges the outcome by the number of reads and the reading on show. Within each half
 * the steps run in order, because each starts from the state the previous one left. Only the
 * vocabulary half touches the shared rule table, and it clears its rules before the memory half
 * begins.
 */
#include "Quedra/selftest/checks/VocabularySearchChecks.hpp"

#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/RuleTable.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/selftest/harness/WindowController.hpp"
#include "Quedra/stores/VocabularyRuleTable.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "Quedra/windows/MainWindow.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

// Vocabulary kept in memory, counting its saves.
struct SavedData {
  // Stays empty until the first save, which a store reads as having nothing to restore.
  std::optional<std::string> bytes;
  int writes = 0;
};

// The closures share one record, so a second store built from the same data finds what the first
// one saved, just as after a restart.
VocabularyStore::Dependencies inMemory(const std::shared_ptr<SavedData>& data) {
  VocabularyStore::Dependencies made;
  made.read = [data] { return data->bytes; };
  made.write = [data](const std::string& bytes) {
    data->bytes = bytes;
    ++data->writes;
  };
  made.diagnosticSink = VocabularyPersistenceDiagnostic::log;
  made.rules = VocabularyRuleTable::shared();
  return made;
}

void checkSearchAndDelete(SelfTestRun& run) {
  clearRulesUntilTeardown(run);
  const auto data = std::make_shared<SavedData>();
  VocabularyStore store(inMemory(data));
  const auto one = store.add("an tropic", "Anthropic").entry;
  const auto two = store.add("open ai", "OpenAI").entry;
  const auto three = store.add("sequel", "SQL").entry;
  // Taken after the three adds, so any later difference means that a search caused a save.
  const int writes = data->writes;
  // The entries are chosen so that each query has one explanation. "openai" cannot match the
  // phrase "open ai" because of the space, so only the replacement fits; "sql" is not contained in
  // "sequel"; and "o" occurs in the first two entries but not in "sequel" or "SQL".
  const struct {
    const char* query;
    std::vector<VocabularyEntry> expected;
    const char* message;
  } searches[] = {
      {"TROP", {one}, "Search matches the recognized phrase ignoring case"},
      {"openai", {two}, "Search matches the replacement, not only the phrase"},
      {"sql", {three}, "Search matches an all-caps replacement ignoring case"},
      {"  TROP  ", {one}, "Search trims the query before matching"},
      {"o", {one, two}, "Search keeps the saved order when several entries match"},
      {"zzz", {}, "A query that matches neither phrase nor replacement finds nothing"},
      {"   ", {one, two, three}, "A blank query shows every entry in saved order"},
  };
  for (const auto& search : searches)
    expect(store.entriesMatching(search.query) == search.expected, search.message);
  expect(store.entries().size() == 3 && data->writes == writes, "Searching never changes the saved entries");

  store.requestDelete(two.id);
  expect(store.pendingDeletion() == two.id && store.entries().size() == 3,
         "Requesting a delete only marks the entry, so a stray click removes nothing");
  store.cancelDelete();
  expect(!store.pendingDeletion() && store.entries().size() == 3, "Cancelling a delete keeps the entry");
  store.requestDelete(one.id);
  // Sent while another entry is pending, to show that an unknown id neither replaces nor clears
  // the existing request.
  store.requestDelete(platform::Uuid::random());
  expect(store.pendingDeletion() == one.id, "A delete request for an unknown entry is ignored");
  store.requestDelete(three.id);
  expect(store.pendingDeletion() == three.id, "A second delete request replaces the first pending entry");
  store.cancelDelete();
  const int before = data->writes;
  // The pending entry was cancelled just above, so this must neither remove an entry nor save an
  // unchanged list.
  store.confirmDelete();
  expect(store.entries().size() == 3 && data->writes == before,
         "Confirming with nothing pending changes nothing");
  store.requestDelete(two.id);
  store.confirmDelete();
  expect(!store.pendingDeletion(), "Confirming a delete clears the pending entry");
  expect(store.entries() == std::vector{one, three},
         "Confirming removes exactly the requested entry and keeps the rest in saved order");
  // Counted before another store is built from the data, since loading one registers its rules
  // again and could cover up a rule left behind.
  expect(ruleCount() == 2, "The rule cache mirrors the entries after a confirmed delete" + got(ruleCount()));
  expect(VocabularyStore(inMemory(data)).entries() == store.entries(),
         "A confirmed delete persists for the next restart");
  clearRules();
  run.pass(
      "Vocabulary search matching and confirmed delete \u2014 ignoring case, trimmed queries, saved order, "
      "stray-click "
      "safety, persistence");
}

// The one measurement source of the memory display, scripted.
struct MemorySource {
  // An empty value stands for a measurement that failed, which the display must keep apart from
  // having no reading at all.
  std::optional<double> value = 1e9;
  int reads = 0;
};

std::string describe(const std::optional<MemoryReading>& reading) {
  return reading ? reading->display() : "none";
}

void checkMemoryDisplay(SelfTestRun& run) {
  // Real windows: the last steps close the main window.
  TestController test = makeWindowController(run);
  auto& controller = *test;
  // With neither an engine nor a loaded model name, the first checks start from a state in which
  // nothing is worth sampling.
  controller.engine = nullptr;
  controller.loadedModel.set("");
  // Held by shared pointers because the controller's services keep the closures below and may call
  // them after this function has returned.
  auto source = std::make_shared<MemorySource>();
  auto visible = std::make_shared<bool>(true);
  auto& services = controller.services();
  services.memoryReader = [source] {
    ++source->reads;
    return source->value;
  };
  // Kept short so that the waits for later ticks end quickly; the closing step raises it to keep
  // ticks away.
  services.memorySamplingInterval = 0.01;
  services.memoryWindowChecker = [visible] { return *visible; };
  controller.navigation.page.set(WindowPage::models);
  auto& memory = controller.memory();
  // Compares the complete optional reading, so both an absent and an unavailable reading count as
  // a mismatch.
  const auto measured = [&](double bytes) {
    return controller.appMemory() == MemoryReading::measured(bytes);
  };

  memory.update();
  expect(!controller.appMemory(),
         "With no model loaded the display shows nothing rather than a fabricated value");
  expect(!memory.isDue(), "With no model loaded sampling is not due");
  expect(source->reads == 0, "With no model loaded the measurement source is never read");

  // No call to update follows: the phase change alone must start the sampling and take the first
  // reading before any tick. The wait for a second read then proves that the timer is running.
  controller.phase.set(ControllerPhase::loading);
  expect(memory.isDue(), "A loading model with the display visible is sampling due");
  expect(controller.appMemory().has_value(), "Sampling starts with an immediate first reading");
  waitFor([&] { return source->reads >= 2; }, "Sampling continues while a model loads" + got(source->reads));
  expect(measured(1e9), "The displayed value comes from the one measurement source, got " +
                            describe(controller.appMemory()));
  source->value = 2.5e9;
  waitFor([&] { return measured(2.5e9); },
          "The display tracks the same measurement source across changes, got " +
              describe(controller.appMemory()));
  // The display must switch to the explicit unavailable reading here and not go on showing the
  // last good 2.5e9.
  source->value = std::nullopt;
  waitFor([&] { return controller.appMemory() == MemoryReading::unavailable(); },
          "A failed measurement shows unavailable explicitly, got " + describe(controller.appMemory()));

  source->value = 3e9;
  controller.engine = std::make_shared<ScriptedEngine>("ready");
  // Leaving the loading phase removes one reason to sample, and the engine set just before
  // supplies the other, so sampling goes on without a gap.
  controller.phase.set(ControllerPhase::idle);
  expect(memory.isDue(), "A loaded model with the display visible is sampling due");
  waitFor([&] { return measured(3e9); },
          "The loaded-model display stays on the same measurement source, got " +
              describe(controller.appMemory()));

  *visible = false;
  // Asks for visibility now instead of at the next tick, so the read count taken below is final
  // and any later read is a fault of the hidden display.
  memory.update();
  const int hiddenReads = source->reads;
  expect(!memory.isSampling() && !controller.appMemory(),
         "A hidden display shows nothing rather than a stale reading");
  pump();
  expect(source->reads == hiddenReads, "A hidden display suspends sampling");
  *visible = true;
  memory.update();
  expect(controller.appMemory().has_value() && source->reads > hiddenReads,
         "Re-showing the display samples immediately");

  // A model switch: loading again, then a load that fails.
  controller.engine = nullptr;
  // The engine was removed first, so the loading phase is the only thing that keeps sampling due
  // during the switch.
  controller.phase.set(ControllerPhase::loading);
  expect(memory.isDue(), "A model switch with the display visible keeps sampling through the load");
  const int switchReads = source->reads;
  waitFor([&] { return source->reads > switchReads; }, "Sampling continues through a model switch");
  // Back to idle with no engine is how a failed load looks to the sampler, and neither reason to
  // sample remains.
  controller.phase.set(ControllerPhase::idle);
  expect(!memory.isSampling() && !controller.appMemory(),
         "A failed load suspends sampling and shows no stale reading");

  controller.engine = std::make_shared<ScriptedEngine>("ready");
  controller.phase.set(ControllerPhase::idle);
  expect(memory.isSampling(), "A loaded model samples again");
  // Stops although an engine is loaded and the display is visible, so stopping does not depend on
  // sampling no longer being due.
  memory.stop();
  expect(!memory.isSampling() && !controller.appMemory(), "Quitting stops sampling and clears the reading");

  // The main window closes: the controller looks again once the close is complete. No
  // timer tick comes in between (it would stop the sampling on its own).
  controller.windows().showSettings();
  // Set before update starts the sampling again, so the new timer uses the long interval and only
  // the window's close can end it.
  services.memorySamplingInterval = 3600;
  memory.update();
  expect(memory.isSampling() && controller.appMemory(), "Showing the window samples again");
  const int closingReads = source->reads;
  // The display still counts as visible during this call and is marked hidden only afterwards. A
  // controller that looked only while the window was closing would see it as visible and keep
  // sampling, and the wait below would fail.
  controller.windows().settingsWindow()->performClose();
  *visible = false;  // the close has completed
  waitFor([&] { return !memory.isSampling(); },
          "The window's close suspends sampling once the close completes");
  // Equal read counts show that the look after the close took no further measurement before
  // clearing the display.
  expect(source->reads == closingReads && !controller.appMemory(),
         "The window's close clears the reading, reads went " + std::to_string(closingReads) + " \u2192 " +
             std::to_string(source->reads));

  run.pass("live memory display sampling lifecycle, same-source agreement, and explicit unavailable state");
}

}  // namespace

void checkVocabularySearch(SelfTestRun& run) {
  checkSearchAndDelete(run);
  checkMemoryDisplay(run);
}

}  // namespace quedra::selftest
