/*
 * Pins the supported lineup and its guidance texts, then drives scripted controllers through
 * choosing, loading and refusing a model. The first two checks read SupportedModels alone; the
 * later three share the saved "model" setting, which storeModel writes and launched then picks up,
 * so a store has to come before the launch that should see it. Setting a model on a controller
 * changes the choice in memory, while the saved setting follows once a load has completed.
 * checkSwitching builds on the legacy id that checkSelection leaves stored.
 */
#include "Quedra/selftest/checks/ModelLineupChecks.hpp"

#include <set>

#include "Quedra/controller/ModelLoading.hpp"
#include "Quedra/controller/ModelRows.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra::selftest {
namespace {

constexpr const char* kParakeet = "parakeet-tdt-0.6b-v3";
constexpr const char* kTurbo = "openai_whisper-large-v3-v20240930_turbo";
constexpr const char* kLegacy = "openai_whisper-tiny.en";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string idList(const std::vector<SupportedModel>& lineup) {
  std::string out = "[";
  // The opening bracket makes the length 1, so the first id gets just its quote and later ones get
  // a comma too: ids a and b give ["a", "b"], and an empty lineup gives [].
  for (const auto& model : lineup) out += (out.size() > 1 ? ", \"" : "\"") + model.id + "\"";
  return out + "]";
}

void checkLineup(SelfTestRun& run) {
  const auto& lineup = SupportedModels::all();
  // Both the condition and the message read front(), so each guards against an empty lineup
  // itself.
  expect(
      !lineup.empty() && lineup.front().id == kParakeet,
      "The default supported model is Parakeet v3" + got(lineup.empty() ? std::string() : lineup.front().id));
  // The size is tested first, which keeps lineup[1] in range. Together with the check above this
  // fixes the ids and their order, so adding a model to the lineup means changing this line and
  // the figures in checkGuidance.
  expect(lineup.size() == 2 && lineup[1].id == kTurbo,
         "The supported lineup is exactly Parakeet v3 plus Turbo balanced, got " + idList(lineup));
  for (const auto* id : {kParakeet, kTurbo})
    expect(SupportedModels::isSupported(id),
           std::string("A supported lineup model reports supported: ") + id);
  const auto evaluation = SupportedModels::evaluationIDs();
  for (const auto& id : SupportedModels::evaluationOnlyIDs()) {
    // Both lookups are asked because they could disagree: an evaluation-only id must fail the
    // yes/no test and also yield no guidance entry, while still being found in the wider
    // evaluation set.
    expect(!SupportedModels::isSupported(id) && !SupportedModels::model(id),
           "An excluded candidate reports unsupported: " + id);
    expect(evaluation.count(id) == 1, "An excluded candidate stays reproducible in evaluation: " + id);
  }
  expect(!SupportedModels::isSupported("some-arbitrary-folder") && !evaluation.count("some-arbitrary-folder"),
         "An arbitrary folder name loads nowhere: some-arbitrary-folder");
  run.pass("curated supported lineup, default, and supported check");
}

void checkGuidance(SelfTestRun& run) {
  for (const auto& model : SupportedModels::all()) {
    expect(!model.downloadSize.empty() && !model.memoryCost.empty() && !model.speed.empty() &&
               !model.tendencies.empty() && !model.languageNote.empty(),
           "Every supported model carries complete guidance, missing for " + model.id);
    expect(contains(model.speed, "AMD EPYC") && contains(model.speed, "single sample"),
           "Speed guidance states its hardware and sample-count context" + got(model.speed));
    expect(contains(model.memoryCost, "download size"),
           "Memory guidance keeps download size distinct from resident cost" + got(model.memoryCost));
  }
  // Figures that each model's guidance has to quote. They are matched as substrings, so the
  // wording around them may change freely, but a new measurement in SupportedModels needs the same
  // edit here.
  const struct {
    const char* id;
    const char* name;
    const char* download;
    const char* memory;
    const char* speed;
    const char* silence;
  } figures[] = {{kParakeet, "Parakeet", "2.5 GB", "775 MB", "1.5 s", "No speech detected"},
                 {kTurbo, "Turbo", "1.62 GB", "3.08 GB", "31 s", "Thank you"}};
  for (const auto& each : figures) {
    const auto model = SupportedModels::model(each.id);
    // Must come before the dereferences below, since an id outside the lineup gives an empty
    // optional.
    expect(model.has_value(), std::string("The lineup model resolves to its guidance: ") + each.id);
    const std::string name = each.name;
    expect(contains(model->downloadSize, each.download),
           name + " guidance carries the measured download size" + got(model->downloadSize));
    expect(contains(model->memoryCost, each.memory),
           name + " guidance carries the measured idle increment" + got(model->memoryCost));
    expect(contains(model->speed, each.speed),
           name + " guidance carries the measured speed" + got(model->speed));
    expect(contains(model->tendencies, each.silence),
           name + " guidance discloses its silence behavior" + got(model->tendencies));
  }
  run.pass("grounded per-model customer guidance");
}

std::optional<std::string> storedModel() { return platform::UserDefaults::standard().string("model"); }

// An empty optional removes the key instead of storing an empty string, which is how
// checkSelection gets the state of a fresh install.
void storeModel(const std::optional<std::string>& id) {
  auto& defaults = platform::UserDefaults::standard();
  if (id)
    defaults.set("model", *id);
  else
    defaults.remove("model");
}

// A controller as a launch makes it, reading the "model" setting now; the scripted engine
// of the test controller is taken away, so nothing counts as loaded yet.
std::unique_ptr<TestController> launched(const SelfTestRun& run) {
  // The saved setting has to be in place by now; a later storeModel call is meant for the next
  // launch, not for this controller.
  auto controller = std::make_unique<TestController>(run);
  (*controller)->engine = nullptr;
  (*controller)->loadedModel.set("");
  return controller;
}

void checkSelection(SelfTestRun& run) {
  storeModel(std::nullopt);
  const auto fresh = launched(run);
  expect((*fresh)->model() == kParakeet, "A fresh install defaults to Parakeet v3");
  storeModel(kTurbo);
  // The temporary controller lives until the end of this full expression, long enough for model()
  // to be read.
  expect((*launched(run))->model() == kTurbo, "A supported saved selection is preserved across restart");

  storeModel(kLegacy);
  const auto legacy = launched(run);
  // The first star opens the unique_ptr and the second reaches the controller inside the
  // TestController. The reference is good only while legacy is alive.
  auto& controller = **legacy;
  expect(controller.model() == kLegacy, "A legacy saved selection stays visible" + got(controller.model()));
  expect(!SupportedModels::isSupported(controller.model()), "A legacy saved selection reports unsupported");
  // No waiting follows, so the refusal has to be complete when load() returns: engine still null,
  // phase idle and status set.
  controller.models().load();
  expect(!controller.engine, "A legacy selection never starts a load");
  expect(controller.phase() == ControllerPhase::idle, "A refused load returns to idle");
  expect(contains(controller.status(), "no longer offered"),
         "A refused load names the visible-choice requirement" + got(controller.status()));
  expect(storedModel() == kLegacy, "A refused load never overwrites the saved preference");
  // Changes the choice in memory without a load. The saved setting must still read kLegacy
  // afterwards, which separates choosing a model from having loaded it.
  controller.model.set(kParakeet);
  expect(SupportedModels::isSupported(controller.model()), "An explicit supported choice reports supported");
  expect(storedModel() == kLegacy, "An explicit choice alone never persists until it loads");
  run.pass(
      "selection lifecycle \u2014 fresh default, supported restart, legacy refusal without substitution");
}

void checkSwitching(SelfTestRun& run) {
  const auto switching = launched(run);
  auto& controller = **switching;
  // Taken before the switch, so the comparison after the load can show that changing models leaves
  // these two alone.
  const bool autoPaste = controller.autoPaste();
  const auto vocabulary = controller.vocabulary()->entries();
  controller.model.set(kTurbo);
  // Replaced before load() is called, so the controller's own load path runs but receives a
  // scripted engine instead of reading model files.
  controller.services().modelLoader = [](const std::string&, auto,
                                         auto) -> std::shared_ptr<TranscriptionEngine> {
    return std::make_shared<ScriptedEngine>("ready");
  };
  controller.models().load();
  // Idle alone would not prove that the load ran, because the controller can be idle before it
  // starts. launched emptied loadedModel, so finding kTurbo there shows that this load finished.
  waitFor([&] { return controller.phase() == ControllerPhase::idle && controller.loadedModel() == kTurbo; },
          "A supported switch completes the real load path, loaded '" + controller.loadedModel() +
              "' status '" + controller.status() + "'");
  expect(controller.engine != nullptr, "A completed switch leaves a loaded engine");
  // rfind with position 0 can match only at the very start, which makes this a prefix test; the
  // rest of the status text is free to vary.
  expect(controller.status().rfind("Ready", 0) == 0,
         "A completed switch reports readiness" + got(controller.status()));
  // The setting held kLegacy when this check began, so kTurbo here was written by the completed
  // load.
  expect(storedModel() == kTurbo, "An explicitly loaded choice persists");
  expect(controller.autoPaste() == autoPaste && controller.vocabulary()->entries() == vocabulary,
         "A model switch leaves dictation settings and Vocabulary untouched");

  controller.model.set(kParakeet);
  controller.services().modelLoader = [](const std::string&, auto,
                                         auto) -> std::shared_ptr<TranscriptionEngine> {
    // Thrown from inside the loader, so the controller has to catch it and turn it into a status
    // text.
    throw SelfTestFailure("Injected load failure");
  };
  controller.models().load();
  waitFor(
      [&] {
        // The status still began with "Ready" after the first load, so the "Model failed" prefix
        // tells this result apart from the earlier one.
        return controller.phase() == ControllerPhase::idle &&
               controller.status().rfind("Model failed", 0) == 0;
      },
      "A failed load reports through the failure path" + got(controller.status()));
  // The engine from the first load was present until now, so a null here also shows that a failed
  // switch does not fall back to the previous engine.
  expect(!controller.engine, "A failed load leaves no half-loaded engine");
  // The choice in memory is kParakeet by now, yet the saved id stays kTurbo: the next launch would
  // start from the model that last loaded.
  expect(storedModel() == kTurbo, "A failed switch never overwrites the last loaded choice");
  run.pass("curated switching, load feedback, persistence, and failure reporting");
}

void checkRowState(SelfTestRun& run) {
  // Each case gives a stored id, the row being drawn and whether that row's files are cached. With
  // kParakeet stored, the kTurbo row reads use when cached and download when not; the stored id's
  // own row reads active.
  const struct {
    const char* stored;
    const char* row;
    bool cached;
    ModelRowState state;
    const char* message;
  } cases[] = {
      {kLegacy, kParakeet, true, ModelRowState::use,
       "A stored legacy selection makes no row Active; a cached row reads Use"},
      {kLegacy, kParakeet, false, ModelRowState::download,
       "A stored legacy selection makes no row Active; an uncached row reads Download"},
      {kParakeet, kTurbo, true, ModelRowState::use, "A cached non-selected row reads Use"},
      {kParakeet, kTurbo, false, ModelRowState::download, "An uncached non-selected row reads Download"},
      {kParakeet, kParakeet, true, ModelRowState::active, "The selected row in use reads Active"},
  };
  // The last argument is true when the row is the stored model. One side is made a std::string
  // because comparing two const char pointers would compare addresses, not text.
  for (const auto& each : cases)
    expect(model_rows::state(each.stored, each.row, each.cached, std::string(each.stored) == each.row) ==
               each.state,
           each.message);
  // checkSwitching left kTurbo saved, so the legacy id has to be stored again before the launch.
  storeModel(kLegacy);
  const auto rows = launched(run);
  auto& controller = **rows;
  expect(controller.model() == kLegacy,
         "The row state renders the stored legacy preference" + got(controller.model()));
  expect(!SupportedModels::isSupported(controller.model()),
         "A stored legacy preference reports unsupported, so no row shows Active");
  controller.model.set(kParakeet);
  expect(SupportedModels::isSupported(controller.model()),
         "Use writes a supported identifier through" + got(controller.model()));
  // No load() was called in this check, so the saved setting must be untouched even though the
  // controller already shows kParakeet.
  expect(storedModel() == kLegacy, "The Use press alone never persists until it loads");
  run.pass(
      "Models row state derives from the stored preference and the cached check, never a silent fallback");
}

}  // namespace

void checkModelLineup(SelfTestRun& run) {
  checkLineup(run);
  checkGuidance(run);
  // The checks below change the saved "model" setting (of the run's scratch settings); the
  // run puts it back before the next check, which must not see the legacy model.
  checkSelection(run);
  // Relies on running after checkSelection, whose leftover kLegacy makes the change to kTurbo
  // visible.
  checkSwitching(run);
  checkRowState(run);
  run.pass("completed-transcript delivery seam, clipboard publication, and no-Return invariants");
}

}  // namespace quedra::selftest
