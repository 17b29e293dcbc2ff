/*
 * Takes the vocabulary through its whole life: rules applied straight from the table, edits
 * through a store, a restart, dictations on the completion path, and saves that fail. The steps
 * build on each other and keep their order, because a Saved record hands the store, its two
 * entries and the restarted store from one step to the next. All the stores here register their
 * rules in the one shared rule table, so each expected rule count also depends on what the step
 * before left there. What lands on the pasteboard shows which rules a dictation really used.
 */
#include "Quedra/selftest/checks/VocabularyChecks.hpp"

#include <fstream>

#include "Quedra/selftest/harness/CompletionController.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/RuleTable.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/NormalizationDiagnostic.hpp"
#include "Quedra/stores/VocabularyEditError.hpp"
#include "Quedra/stores/VocabularyRuleTable.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

using Diagnostics = std::vector<VocabularyPersistenceDiagnostic>;

// Vocabulary saved in one file, as a restart finds it again.
struct VocabularyFile {
  std::filesystem::path path;

  // Builds what a store needs to live on this file. With a diagnostics list the store's reports
  // are collected there for inspection; without one they go to the log.
  VocabularyStore::Dependencies dependencies(std::shared_ptr<Diagnostics> diagnostics = nullptr) const {
    VocabularyStore::Dependencies made;
    // The closures copy the path instead of holding this record, so a store stays usable after the
    // VocabularyFile it came from is gone, as with the temporary one in checkPersistenceFailures.
    made.read = [path = path]() -> std::optional<std::string> {
      try {
        return platform::files::read(path);
      } catch (const std::exception&) {
        // A file that cannot be read counts as nothing saved, which lets the first store start
        // empty before its file exists.
        return std::nullopt;
      }
    };
    made.write = [path = path](const std::string& bytes) {
      // Truncating makes each save replace the whole file, so a shorter dictionary leaves no tail
      // of a longer one behind.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
      // Flushing here brings a write error to light while it can still be thrown; the stream's
      // destructor would swallow it.
      if (!out.flush())
        throw SelfTestFailure("The vocabulary file " + path.string() + " could not be written");
    };
    made.diagnosticSink = VocabularyPersistenceDiagnostic::log;
    if (diagnostics)
      made.diagnosticSink = [diagnostics](const VocabularyPersistenceDiagnostic& each) {
        diagnostics->push_back(each);
      };
    // Using the same table for each store is what lets an edit made in one store reach a
    // normalizer that knows nothing about stores.
    made.rules = VocabularyRuleTable::shared();
    return made;
  }
  // Each call makes a separate store over the same file, and that is how these checks imitate a
  // restart. Earlier stores stay alive with their own entries in memory, and the newest one to
  // load or edit determines what the shared table holds.
  std::shared_ptr<VocabularyStore> store(std::shared_ptr<Diagnostics> diagnostics = nullptr) const {
    return std::make_shared<VocabularyStore>(dependencies(std::move(diagnostics)));
  }
};

// Runs an edit that must be refused: a VocabularyEditError passes, another error fails
// with `unexpected`, and an edit that goes through fails with `mustBeRejected`.
template <typename Edit>
void expectRefused(Edit&& edit, const std::string& mustBeRejected, const std::string& unexpected) {
  try {
    edit();
  } catch (const VocabularyEditError&) {
    return;
  } catch (const std::exception& error) {
    throw SelfTestFailure(unexpected + error.what());
  }
  // Stands outside the try block, so this failure cannot be caught by the handler above and
  // reported as an unexpected error.
  throw SelfTestFailure(mustBeRejected);
}

// Formats entries for failure messages. The text starts as "[", so a size above 1 means an entry
// has already been written and a comma is due; an empty list gives "[]".
std::string describe(const std::vector<VocabularyEntry>& entries) {
  std::string out = "[";
  for (const auto& entry : entries)
    out += (out.size() > 1 ? ", " : "") + entry.id.string() + " '" + entry.source + "' \u2192 '" +
           entry.replacement + "'";
  return out + "]";
}

// Writes rules straight into the table without a store, so they belong to no saved entry. The last
// rule, for "dash board", is left in place, and checkRestart later relies on store edits having
// displaced it.
void checkRules(SelfTestRun& run, BuiltinNormalizer& normalizer) {
  const auto table = VocabularyRuleTable::shared();
  // Replaces the table's contents rather than adding to them, so a rule from an earlier case
  // cannot affect the next one.
  const auto rules = [&](std::initializer_list<std::pair<const char*, const char*>> added) {
    table->clearRules();
    for (const auto& [spoken, written] : added) table->addRule(spoken, written);
  };
  rules({{"an tropic", "Anthropic"}});
  // One lower-case rule serves all six sentences. They vary what surrounds the phrase and how it
  // is cased: "(an tropic) is great" must keep its brackets, and "An Tropic" must match although
  // the rule is written in lower case.
  const std::pair<const char*, const char*> evidence[] = {
      {"I work at an tropic now", "I work at Anthropic now"},
      {"use an tropic.", "use Anthropic."},
      {"an tropic, and openai", "Anthropic, and openai"},
      {"(an tropic) is great", "(Anthropic) is great"},
      {"an tropic released a model", "Anthropic released a model"},
      {"Use An Tropic today", "Use Anthropic today"},
  };
  for (const auto& [spoken, written] : evidence) {
    const auto result = normalizer.normalize(spoken);
    expect(result == written,
           std::string("Custom-rule evidence, raw '") + spoken + "' \u2192 final '" + result + "'");
  }
  struct Case {
    std::vector<std::pair<const char*, const char*>> rules;  // none: keep the table of the case before
    const char* spoken;
    const char* written;
    const char* message;
  };
  // The order matters, because a case without rules runs on the table of the one before it. "just
  // tropic alone" needs both overlapping rules still registered: "an tropic" does not occur in it,
  // so the shorter "tropic" rule must match. In the same way "state of the union" is tried against
  // the "at" rule, which must not fire inside "state".
  const Case cases[] = {
      {{{"open ai", "OpenAI"}},
       "i use open ai at work",
       "i use OpenAI at work",
       "Exact replacement capitalization preserved"},
      {{{"tropic", "TROPIC-ALONE"}, {"an tropic", "Anthropic"}},
       "an tropic",
       "Anthropic",
       "Overlapping rule: the longer source wins"},
      {{},
       "just tropic alone",
       "just TROPIC-ALONE alone",
       "Overlapping rule: the shorter source still matches alone"},
      {{{"twenty five", "XXV"}},
       "I have twenty five apples",
       "I have XXV apples",
       "A custom rule outranks the built-in number grammar"},
      {{{"an tropic", "Anthropic"}},
       "an tropic has twenty one servers costing five dollars",
       "Anthropic has 21 servers costing $5",
       "Custom rules and built-in grammar coexist in one sentence"},
      {{{"at", "AT-sign"}},
       "meet at the office",
       "meet AT-sign the office",
       "Standalone-word rule matches whole words"},
      {{},
       "state of the union",
       "state of the union",
       "A standalone-word rule never matches inside another word"},
  };
  for (const auto& each : cases) {
    // An empty list must skip the clearing too, otherwise the case would run without rules and
    // prove nothing about the previous ones.
    if (!each.rules.empty()) {
      table->clearRules();
      for (const auto& [spoken, written] : each.rules) table->addRule(spoken, written);
    }
    const auto result = normalizer.normalize(each.spoken);
    expect(result == each.written, std::string(each.message) + got(result));
  }
  // "dash" is one of the words the normalizer keeps as a word or a mark by context; a
  // rule the user wrote with it still applies.
  rules({{"dash board", "Dashboard"}});
  const auto dashboard = normalizer.normalize("open the dash board");
  // Printed before the expectation, so the actual result is in the output even when the check
  // fails.
  run.out << "VOCABULARY EVIDENCE raw: open the dash board \u2192 final: " << dashboard << "\n";
  expect(dashboard == "open the Dashboard",
         "A rule whose words the normalizer masks still applies" + got(dashboard));
  run.pass("actual-library custom-rule evidence");
}

// State passed from step to step. checkEditBoundary fills in the two entries and checkRestart the
// restarted store. The entries are copies taken when they were added, so after later edits their
// ids still identify them but their replacement text may be out of date.
struct Saved {
  VocabularyFile file;
  std::shared_ptr<VocabularyStore> store{};
  VocabularyEntry first{}, second{};
  std::shared_ptr<VocabularyStore> restarted{};
};

// Mixes refused edits with the two accepted ones that later steps work on. After the refusals the
// entries are compared again, so an edit that throws but still changes the list is noticed.
void checkEditBoundary(SelfTestRun& run, Saved& saved) {
  auto& store = *saved.store;
  expectRefused([&] { store.add("   ", "Anthropic"); },
                "A blank source must be rejected at the edit boundary",
                "Blank source rejection produced an unexpected error: ");
  expectRefused([&] { store.add("an tropic", "  "); },
                "A blank replacement must be rejected at the edit boundary",
                "Blank replacement rejection produced an unexpected error: ");
  expect(store.entries().empty(), "Rejected edits leave no partial entry");
  // The padded "  an tropic  " must be stored as "an tropic". The trimmed form is also what the
  // duplicate check below compares against.
  saved.first = store.add("  an tropic  ", "Anthropic").entry;
  expect(saved.first.source == "an tropic" && saved.first.replacement == "Anthropic",
         "The edit boundary trims whitespace and preserves exact replacement capitalization, got '" +
             saved.first.source + "' \u2192 '" + saved.first.replacement + "'");
  expectRefused([&] { store.add("An Tropic", "Anthropic"); },
                "A case-insensitive duplicate source must be rejected at the edit boundary",
                "Duplicate source rejection produced an unexpected error: ");
  expect(store.entries() == std::vector{saved.first},
         "A rejected duplicate leaves the saved entries unchanged");
  saved.second = store.add("open ai", "OpenAI").entry;
  // The id is the second entry's own and the text is the first entry's in capitals, so the
  // conflict can only be with the other entry.
  expectRefused([&] { store.update(saved.second.id, "AN TROPIC", "OpenAI"); },
                "An edit that case-insensitively conflicts with another entry must be rejected",
                "Conflicting edit rejection produced an unexpected error: ");
  // The texts are valid and unused, which leaves the random id as the only reason to refuse.
  expectRefused([&] { store.update(platform::Uuid::random(), "unrelated", "Unrelated"); },
                "An update for an unknown entry must fail fast",
                "Unknown-entry update rejection produced an unexpected error: ");
  expect(store.entries() == std::vector{saved.first, saved.second},
         "A rejected edit leaves the saved entries unchanged");
  run.pass("edit-boundary rejections keep saved entries consistent");
}

void checkRestart(SelfTestRun& run, Saved& saved, BuiltinNormalizer& normalizer) {
  // checkRules left its own rule in the table. A count of 2 instead of 3 shows that a store edit
  // replaces the table's contents with its entries and does not just add to them.
  expect(ruleCount() == 2, "The native rule cache mirrors the saved dictionary, got " +
                               std::to_string(ruleCount()) + " rules for 2 entries");
  // Built while the first store is still alive. Its entries can only come from the file, since the
  // two stores share nothing but that file and the rule table.
  saved.restarted = saved.file.store();
  expect(saved.restarted->entries() == std::vector{saved.first, saved.second},
         "A restarted store restores the persisted dictionary");
  // The table already held these two rules before the restart, so a count that stays at 2 also
  // shows that restoring does not register them twice.
  expect(ruleCount() == static_cast<std::int64_t>(saved.restarted->entries().size()),
         "A restarted store re-registers its rules");
  const auto result = normalizer.normalize("I work at an tropic now");
  expect(result == "I work at Anthropic now", "Restored rules apply through the shared stage" + got(result));
  run.pass("persistence, restart restoration, and rule-cache mirror");
}

// Used for failure messages only. The expectations compare the optional itself, so a pasteboard
// without contents is never taken for the text "nil".
std::string pasted(const DeliveryFixture& delivery) { return delivery.pasteboard->contents.value_or("nil"); }

// Gives the controller the restarted store and the real normalizer, then dictates before and after
// an engine switch. The controller keeps that store through the next step, while edits continue to
// go through saved.store.
void checkCompletionPath(SelfTestRun& run, Saved& saved, TestController& controller,
                         const std::shared_ptr<BuiltinNormalizer>& normalizer) {
  controller->replaceVocabulary(saved.restarted);
  controller->services().normalizer = normalizer;
  controller->services().diagnosticSink = NormalizationDiagnostic::log;
  const auto delivery = historyDelivery(run);
  dictate(controller, {.text = "I work at an tropic now"}, delivery);
  expect(delivery.pasteboard->contents == "I work at Anthropic now",
         "A saved Vocabulary rule applies through the completion path, got '" + pasted(delivery) +
             "' status " + controller->status());
  // Counted before the second dictation, which reuses this delivery and could add events of its
  // own.
  expect(delivery.events->events.size() == 2,
         "Vocabulary delivery still sends the paste keys through the completion path");
  const auto rulesBefore = ruleCount();
  controller->model.set("parakeet-tdt-0.6b-v3");
  controller.engine = std::make_shared<ScriptedEngine>();
  // The fixture and the controller each hold an engine pointer. Both must name the new engine, or
  // the scripted text would be set on one and the dictation run on the other.
  controller->engine = controller.engine;
  dictate(controller, {.text = "i use open ai at work"}, delivery);
  expect(delivery.pasteboard->contents == "i use OpenAI at work",
         "The same dictionary applies after an engine switch, got '" + pasted(delivery) + "'");
  // Compares pointers, not entries: an equal copy of the store would fail here.
  expect(controller->vocabulary() == saved.restarted,
         "The controller keeps one canonical store across an engine switch");
  expect(ruleCount() == rulesBefore, "An engine switch leaves the rule cache unchanged" + got(ruleCount()));
  run.pass(
      "saved rules reach the completed text on the real completion path; engine switches create no "
      "dictionary copies");
}

// Edits through saved.store while the controller still holds the restarted store, whose entries in
// memory do not follow. The dictations can therefore see the changes only through the shared rule
// table.
void checkCoherence(SelfTestRun& run, Saved& saved, TestController& controller) {
  auto& store = *saved.store;
  // The source stays the same, so this also requires that an entry does not count as a duplicate
  // of itself.
  store.update(saved.first.id, "an tropic", "Anthropic, Inc.");
  // Loading this copy registers the file's rules again. Had the edit not been saved, the old
  // replacement would return to the table and the dictation below would paste it.
  const auto copy1 = saved.file.store();
  expect(copy1->entries() == store.entries(),
         "An edit persists for the next restart, got " + describe(copy1->entries()));
  expect(ruleCount() == 2, "An edit keeps the rule cache in step");
  // A new delivery for each dictation keeps text pasted earlier from satisfying the check.
  const auto edited = historyDelivery(run);
  dictate(controller, {.text = "I work at an tropic now"}, edited);
  expect(edited.pasteboard->contents == "I work at Anthropic, Inc. now",
         "An edited replacement applies to subsequent dictations, got '" + pasted(edited) + "'");
  store.deleteEntry(saved.first.id);
  // Counted before the next store is built, because loading that store refreshes the table and
  // could hide a rule the deletion had left behind.
  expect(ruleCount() == 1, "A deletion removes the rule immediately");
  const auto copy2 = saved.file.store();
  expect(copy2->entries() == store.entries() && copy2->entries().size() == 1,
         "A deletion persists for the next restart, got " + describe(copy2->entries()));
  const auto deleted = historyDelivery(run);
  dictate(controller, {.text = "I work at an tropic now"}, deleted);
  expect(deleted.pasteboard->contents == "I work at an tropic now",
         "A deleted rule stops applying to subsequent dictations, got '" + pasted(deleted) + "'");
  // From here the controller holds a store with only the "open ai" entry, the one checkInFlight
  // goes on to edit.
  controller->replaceVocabulary(copy2);
  expect(controller->vocabulary()->entries().size() == 1,
         "A restarted controller restores the surviving entry");
  run.pass("edit and deletion coherence \u2014 no stale rules");
}

// The built-in normalizer behind a gate: the dictation stops there, between transcription
// and normalization, the check's edit runs, and only then does the real work go on.
class GatedNormalizer final : public TextNormalizing {
 public:
  explicit GatedNormalizer(std::function<void()> whileParked) : whileParked_(std::move(whileParked)) {}
  std::string normalize(const std::string& text) override {
    ++arrivals;
    // The callback is taken out before it is called, so the edit runs at most once, and a further
    // call to normalize goes straight through to the base normalizer.
    if (auto edit = std::exchange(whileParked_, nullptr)) edit();
    // Runs after the edit has returned, so the base normalizer works with the updated rules on
    // text that was transcribed before them.
    return base_.normalize(text);
  }
  int arrivals = 0;

 private:
  std::function<void()> whileParked_;
  BuiltinNormalizer base_;
};

// Installs the gate, lets one dictation run into it, and puts the plain normalizer back. The edit
// happens inside that dictation's call to normalize, so no thread or timing is needed to hit the
// moment between the two stages.
void checkInFlight(SelfTestRun& run, Saved& saved, TestController& controller,
                   const std::shared_ptr<BuiltinNormalizer>& normalizer) {
  // No rule count can be -1, so the value still shows if the gate's callback was never run.
  std::int64_t rulesWhileParked = -1;
  // The callback refers to locals of this function. The gate drops it on first use, so it does not
  // linger in the normalizer once the dictation has passed.
  auto gated = std::make_shared<GatedNormalizer>([&] {
    saved.store->update(saved.second.id, "open ai", "OpenAI, Inc.");
    // Recorded while the dictation is still waiting. Only one entry is left after the deletion in
    // checkCoherence, hence the expected count of 1.
    rulesWhileParked = ruleCount();
  });
  controller->services().normalizer = gated;
  // Put back whatever happens: a later check must not find this gate in place.
  run.teardown.add([weak = std::weak_ptr<Controller>(controller.controller), normalizer] {
    // The weak pointer keeps the teardown list from prolonging the controller's life; if the
    // controller is already gone there is nothing to restore.
    if (auto owner = weak.lock()) owner->services().normalizer = normalizer;
  });
  const auto delivery = historyDelivery(run);
  dictate(controller, {.text = "i use open ai at work"}, delivery);
  // Restores the normalizer on the normal path at once, before the expectations; the teardown
  // entry covers an error thrown by the dictation.
  controller->services().normalizer = normalizer;
  expect(gated->arrivals == 1, "The dictation must reach normalization once");
  expect(rulesWhileParked == 1, "The mid-flight edit re-registers the rule cache immediately");
  expect(delivery.pasteboard->contents == "i use OpenAI, Inc. at work",
         "An in-flight dictation normalizes against one coherent rule snapshot \u2014 the fully-updated one, "
         "got '" +
             pasted(delivery) + "' status " + controller->status());
  expect(delivery.events->events.size() == 2,
         "The in-flight-updated delivery still sends the paste keys through the completion path");
  expect(saved.file.store()->entries() == saved.store->entries(),
         "The mid-flight edit persists for the next restart");
  run.pass("rule updates stay coherent with in-flight dictation");
}

// Three stores of its own, independent of the Saved record: one whose writes always fail, one that
// opens a corrupt file, and one filled to its limits. They still share the rule table, so each
// count describes the store that acted last.
void checkPersistenceFailures(SelfTestRun& run, const std::filesystem::path& folder) {
  auto attempts = std::make_shared<int>(0);
  auto first = std::make_shared<Diagnostics>();
  VocabularyStore::Dependencies failing;
  failing.read = [] { return std::optional<std::string>(); };
  failing.write = [attempts](const std::string&) {
    // Counts before throwing, so a failed attempt is included and a silent retry would show up as
    // 2.
    ++*attempts;
    throw SelfTestFailure("Injected persistence failure");
  };
  failing.diagnosticSink = [first](const VocabularyPersistenceDiagnostic& each) { first->push_back(each); };
  failing.rules = VocabularyRuleTable::shared();
  VocabularyStore failingStore(failing);
  // The write throws inside this call, yet the call must return normally: the store reports the
  // failure to its sink and keeps the entry.
  failingStore.add("persist fail", "PF");
  expect(failingStore.entries().size() == 1, "A persistence failure keeps the entry in memory");
  // The table held one rule of another store before this step, so 1 rather than 2 means this
  // store's entry took its place despite the failed save.
  expect(ruleCount() == 1, "A persistence failure keeps the rule cache synced");
  expect(*attempts == 1, "The failed edit attempts exactly one persist" + got(*attempts));
  expect(first->size() == 1,
         "A persistence failure emits one diagnostic" + got(static_cast<long long>(first->size())));
  const auto& failed = first->front();
  expect(failed.category.kind == VocabularyPersistenceCategory::Kind::persistFailed,
         "The persistence failure diagnostic names persistFailed, got " + failed.category.description());
  expect(failed.category.first >= 1,
         "The persist-failed diagnostic reports the payload byte count" + got(failed.category.first));
  expect(failed.stage == VocabularyPersistenceDiagnostic::kPersistStage,
         "The persistence diagnostic names its stage");
  run.pass("a persistence failure keeps the store working and is observable");

  const std::string corrupt = "{ not json";
  const VocabularyFile corruptFile{folder / "corrupt.json"};
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the store below reads it.
  std::ofstream(corruptFile.path, std::ios::binary) << corrupt;
  auto second = std::make_shared<Diagnostics>();
  const auto corruptStore = corruptFile.store(second);
  expect(corruptStore->entries().empty(), "A corrupt payload restores as an empty dictionary");
  expect(second->size() == 1,
         "A corrupt payload emits one diagnostic" + got(static_cast<long long>(second->size())));
  const auto& undecodable = second->front();
  expect(
      undecodable.category.kind == VocabularyPersistenceCategory::Kind::undecodablePayload,
      "The corrupt-payload diagnostic names undecodablePayload, got " + undecodable.category.description());
  // The text "{ not json" is 10 bytes long, and the diagnostic must report that stored length.
  expect(undecodable.category.first == 10,
         "The undecodable diagnostic reports the stored byte count" + got(undecodable.category.first));
  expect(undecodable.stage == VocabularyPersistenceDiagnostic::kRestoreStage,
         "The restore diagnostic names its stage");
  // Opening the store must not write its empty dictionary back, or the user's unreadable data
  // would be lost before any edit.
  expect(fileBytes(corruptFile.path) == corrupt,
         "The corrupt payload is preserved until the next valid edit");
  run.pass("corrupt persistence starts empty, is reported, and is preserved");

  auto third = std::make_shared<Diagnostics>();
  const auto limits = VocabularyFile{folder / "limits.json"}.store(third);
  // The replacement "ok" is valid, so the 101-character source is the only possible reason for the
  // refusal; the next check turns this round with a 201-character replacement.
  expectRefused([&] { limits->add(std::string(101, 'x'), "ok"); },
                "An oversized source must be rejected at the edit boundary",
                "Oversized source rejection produced an unexpected error: ");
  expectRefused([&] { limits->add("ok", std::string(201, 'y')); },
                "An oversized replacement must be rejected at the edit boundary",
                "Oversized replacement rejection produced an unexpected error: ");
  expect(limits->entries().empty(), "Rejected oversized edits leave no partial entry");
  // The number makes each source different, since duplicates are refused. Entries 1 to 200 must
  // all be accepted, which makes "one too many" the 201st.
  for (int n = 1; n <= 200; ++n)
    limits->add("phrase " + std::to_string(n), "replacement " + std::to_string(n));
  expectRefused([&] { limits->add("one too many", "OTM"); },
                "An entry beyond the cap must be rejected at the edit boundary",
                "Entry-cap rejection produced an unexpected error: ");
  expect(limits->entries().size() == 200,
         "The entry cap holds" + got(static_cast<long long>(limits->entries().size())));
  expect(ruleCount() == 200, "The rule cache mirrors a full dictionary" + got(ruleCount()));
  expect(third->empty(), "A healthy full dictionary emits no persistence diagnostic");
  // The table outlives this store, so its 200 rules are removed before other checks use the
  // normalizer.
  clearRules();
  run.pass("edit-boundary limits bound the shared rule cache");
}

}  // namespace

// Sets up the shared pieces and runs the steps in their required order. The same normalizer object
// is used directly by the early steps and installed in the controller by the later ones.
void checkVocabulary(SelfTestRun& run) {
  auto& controller = completionController(run);
  const auto normalizer = std::make_shared<BuiltinNormalizer>();
  const auto folder = RunFolder::scratch(run, "quedra-vocabulary-");
  // The output stream creates files but not directories, so the folder has to exist before the
  // first save.
  std::filesystem::create_directories(folder);
  Saved saved{VocabularyFile{folder / "vocabulary.json"}};
  saved.store = saved.file.store();
  expect(saved.store->entries().empty(), "A fresh store starts empty");
  // Comes after the fresh store is built and before the first rule is added, so checkRules starts
  // from a table free of earlier rules.
  clearRulesUntilTeardown(run);
  checkRules(run, *normalizer);
  checkEditBoundary(run, saved);
  checkRestart(run, saved, *normalizer);
  checkCompletionPath(run, saved, controller, normalizer);
  checkCoherence(run, saved, controller);
  checkInFlight(run, saved, controller, normalizer);
  checkPersistenceFailures(run, folder);
}

}  // namespace quedra::selftest
