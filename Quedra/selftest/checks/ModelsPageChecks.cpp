/*
 * Opens the Models page on a window controller and checks what a user would find there, by
 * collecting the page's elements, comparing their labels and pressing its buttons. A collected
 * page is a snapshot, so after a press or a change of state the checks pump the event loop and
 * collect again. checkRows and checkMemory share one controller, while the legacy and use checks
 * each build their own. In checkUse, SteppedLoader and the waiting check take turns, so that both
 * progress values are certain to be looked at before the load ends.
 */
#include "Quedra/selftest/checks/ModelsPageChecks.hpp"

#include <QString>
#include <condition_variable>
#include <mutex>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/controller/ModelRows.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/PageProbe.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/selftest/harness/WindowController.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra::selftest {
namespace {

constexpr const char* kStored = "parakeet-tdt-0.6b-v3";
constexpr const char* kTarget = "openai_whisper-large-v3-v20240930_turbo";
// Just the fixed start of the line, as the reading after it changes from sample to sample.
constexpr const char* kMemoryPrefix = "Quedra memory usage \u00b7 ";

std::vector<std::string> labelsOf(const std::vector<ElementFrame>& page) {
  std::vector<std::string> labels;
  // Elements without a label are dropped, so positions in the result do not match positions in the
  // page.
  for (const auto& record : page)
    if (record.label) labels.push_back(*record.label);
  return labels;
}

// Compares whole labels, not parts of them; the word-for-word checks on the evidence texts depend
// on this.
bool has(const std::vector<std::string>& labels, const std::string& text) {
  return std::find(labels.begin(), labels.end(), text) != labels.end();
}

bool anyBeginsWith(const std::vector<std::string>& labels, const std::string& prefix) {
  return std::any_of(labels.begin(), labels.end(),
                     [&](const auto& label) { return label.starts_with(prefix); });
}

// The button that makes a row's model the one in use: "Use this model", or "Download and
// use" while the model's files are not on this computer.
bool isUseControl(const ElementFrame& record) {
  // The label is optional, and an empty one equals neither title, so unlabelled buttons are not
  // counted. Both titles are accepted because the outcome must not depend on which model files
  // this computer happens to hold.
  return record.role == kRoleButton && (record.label == model_rows::buttonTitle(true, false) ||
                                        record.label == model_rows::buttonTitle(false, false));
}

long long useControls(const std::vector<ElementFrame>& page) {
  return std::count_if(page.begin(), page.end(), isUseControl);
}

TestController modelsController(SelfTestRun& run, const std::string& model) {
  TestController controller = makeWindowController(run);
  // The stored choice is the loaded one, whatever an earlier check left in the settings.
  controller->model.set(model);
  // Set directly, without a load, so the row of a supported model can show as Active at once.
  controller->loadedModel.set(model);
  controller->windows().showSettings();
  controller->navigation.page.set(WindowPage::models);
  // Lets the window handle the page change before the caller collects its elements.
  pump();
  return controller;
}

std::string cut(const std::string& text) {
  // At most 40 characters, not bytes: the evidence texts hold "≈" and "·".
  const QString whole = QString::fromStdString(text);
  // The ellipsis is added even when the text is shorter than 40 characters and nothing was cut.
  return whole.left(40).toStdString() + "\u2026";
}

void checkRows(SelfTestRun& run, TestController& controller) {
  auto page = PageProbe::collectPage(*controller, "Models");
  auto labels = labelsOf(page);
  expect(has(labels, "Models"), "The Models page is titled Models");
  for (const auto& entry : SupportedModels::all()) {
    const std::string& title = entry.title;
    // Looked up for real, since the expected size line differs with the cache state of this
    // computer.
    const bool cached = LocalSpeech::isCached(entry.id);
    expect(has(labels, title), "The Models page lists the lineup row " + title);
    expect(has(labels, model_rows::sizeLine(entry, cached)), "The " + title + " row shows its download size");
    expect(has(labels, entry.languageNote), "The " + title + " row shows its language");
    // The count covers the whole page, not this row. The exact count after the loop is what ties
    // the controls to the rows that are not selected.
    expect(useControls(page) >= 1 || entry.id == kStored,
           "The " + title + " row offers Use this model or is Active");
    const std::string speed(rawValue(entry.speedRating)), accuracy(rawValue(entry.accuracyRating));
    expect(has(labels, speed) && has(labels, accuracy),
           "The " + title + " row shows its stored ratings " + speed + "/" + accuracy);
    expect(has(labels, "Speed") && has(labels, "Accuracy"),
           "The " + title + " row labels its speed and accuracy bars");
  }
  expect(has(labels, "Active"), "The stored selection's row shows Active");
  // The lineup has two models and kStored is one of them, which leaves a single row to offer the
  // control.
  expect(useControls(page) == 1,
         "Exactly the non-selected rows offer Use this model" + got(useControls(page)));

  for (const auto& entry : SupportedModels::all()) {
    const std::string& title = entry.title;
    // Points into page, which is replaced further down in this pass, so it must not be used after
    // the page is collected again.
    const ElementFrame* details = nullptr;
    for (const auto& record : page)
      if (record.role == kRoleButton && record.label == "Details for " + title) {
        details = &record;
        break;
      }
    std::vector<std::string> named;
    // Gathered for the failure message alone, to show which Details labels were there if the
    // wanted one was not.
    for (const auto& label : labels)
      if (label.find("Details") != std::string::npos) named.push_back(label);
    expect(details != nullptr, "The " + title + " row has a Details control, got labels " + listText(named));
    expect(pressElement(details->element), "The " + title + " Details control presses");
    pump();
    // The next pass searches this new snapshot, because the elements collected before the press
    // may no longer match the window.
    page = PageProbe::collectPage(*controller, "Models (details " + title + ")");
    labels = labelsOf(page);
    const std::string size = model_rows::sizeLine(entry, LocalSpeech::isCached(entry.id));
    // The size line is computed again because the Details view is expected to repeat it alongside
    // the guidance texts.
    for (const std::string& evidence :
         {entry.tendencies, entry.speed, entry.memoryCost, size, entry.languageNote})
      expect(has(labels, evidence),
             "The " + title + " Details shows the lineup's evidence text word for word: " + cut(evidence));
  }
  run.pass(
      "Models page rows — every lineup row with stored ratings, size, language, and Details evidence text "
      "word for "
      "word");
}

void checkMemory(SelfTestRun& run, TestController& controller) {
  MemorySampler& memory = controller->memory();
  // The arrow reaches the controller and the dot reaches the test wrapper's own scripted engine.
  // Sampling needs a loaded model, so without this the later "due" checks could not pass.
  controller->engine = controller.engine;
  // The sampler is asked to look again after each change, so isDue() and appMemory() reflect the
  // state just set up. Here the window checker has not been replaced yet, and the window lies
  // outside every display.
  memory.update();
  expect(!memory.isDue(),
         "A window outside every display reads as not visible, so memory sampling is not due");
  expect(!controller->appMemory(), "A window outside every display shows no memory reading");
  // Stands in for a window on a display. From here on the page shown is what decides whether
  // sampling is due.
  controller->services().memoryWindowChecker = [] { return true; };
  memory.update();
  expect(memory.isDue(), "With a loaded model and the Models page visible, memory sampling is due");
  expect(controller->appMemory().has_value(), "The Models page shows the live memory reading");
  pump();
  expect(anyBeginsWith(labelsOf(PageProbe::collectPage(*controller, "Models (memory)")), kMemoryPrefix),
         "The Models page displays the live Quedra memory reading");
  // The window checker still answers true, so the suspension that follows comes from the page
  // change alone.
  controller->navigation.page.set(WindowPage::home);
  memory.update();
  expect(!memory.isDue(), "Leaving the Models page suspends memory sampling");
  expect(!controller->appMemory(), "Off the Models page the reading is cleared, never stale");
  pump();
  expect(!anyBeginsWith(labelsOf(PageProbe::collectPage(*controller, "Home (no memory)")), kMemoryPrefix),
         "The Home page does not show the memory reading");
  controller->navigation.page.set(WindowPage::models);
  memory.update();
  // The reading was cleared on the Home page, so a value here was taken by the update() just
  // above, without waiting for a later sample.
  expect(memory.isDue() && controller->appMemory().has_value(),
         "Returning to the Models page resumes sampling immediately");
  // Ends the sampling that the return to the Models page started, as the controller lives on until
  // checkModelsPage returns.
  memory.stop();
  run.pass(
      "Models page memory — sampled only while the page is visible: not while its window is outside every "
      "display, and suspended off the page");
}

void checkLegacySelection(SelfTestRun& run) {
  // An id outside the lineup, set as both the stored and the loaded model, so no row can match it.
  TestController controller = modelsController(run, "openai_whisper-tiny.en");
  const auto page = PageProbe::collectPage(*controller, "Models (legacy)");
  const auto labels = labelsOf(page);
  const bool named = std::any_of(labels.begin(), labels.end(), [](const auto& label) {
    return label.find("no longer offered") != std::string::npos;
  });
  // Shortens the list for the failure message; the minimum keeps the end iterator in range when
  // the page has fewer than eight labels.
  const std::vector<std::string> first(labels.begin(), labels.begin() + std::min<size_t>(8, labels.size()));
  expect(named, "The Models page names a stored unsupported model, got " + listText(first));
  expect(!has(labels, "Active"), "A stored unsupported selection makes no row Active");
  // Two here against one in checkRows: with neither lineup model selected, both rows offer the
  // control.
  expect(useControls(page) == 2, "Every row offers Use this model while the unsupported selection is stored");
  run.pass("Models page legacy selection — named, never Active, every row still usable");
}

// A loader that reports a quarter and three quarters, each held until the check has seen
// it (or the wait's time is up), then hands over a scripted engine.
class SteppedLoader {
 public:
  // Blocks its calling thread between the reports, so it has to run on another thread than the one
  // polling in checkUse; on the same thread each hold would last until its timeout.
  std::shared_ptr<TranscriptionEngine> load(const std::string& id,
                                            const std::function<void(double)>& fraction) {
    {
      // The inner scope releases the lock before the first report. holdUntilSeen takes the same
      // mutex, which is not recursive, so keeping it would deadlock.
      std::lock_guard lock(mutex_);
      loads_.push_back(id);
    }
    fraction(0.25);
    holdUntilSeen(quarterSeen_);
    fraction(0.75);
    holdUntilSeen(threeQuartersSeen_);
    return std::make_shared<ScriptedEngine>("ready");
  }
  void saw(double fraction) {
    std::lock_guard lock(mutex_);
    // Exact comparison works because 0.25 and 0.75 have exact binary forms, provided the progress
    // arrives unscaled. Other values set no flag but still wake the waiter, which then tests its
    // flag again.
    if (fraction == 0.25) quarterSeen_ = true;
    if (fraction == 0.75) threeQuartersSeen_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> loads() const {
    std::lock_guard lock(mutex_);
    return loads_;
  }
  // Both flags are read under one lock, so the pair belongs to a single moment.
  std::pair<bool, bool> seen() const {
    std::lock_guard lock(mutex_);
    return {quarterSeen_, threeQuartersSeen_};
  }

 private:
  // The flag is a member guarded by mutex_ and is read with the lock held. If saw() came first,
  // the predicate is already true and there is no wait. A timeout is not reported here: the load
  // goes on, and the unset flag shows up in checkUse.
  void holdUntilSeen(bool& flag) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(kWaitTimeout), [&] { return flag; });
  }
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> loads_;
  // Set once and never cleared, so a second load through the same object would not be held.
  bool quarterSeen_ = false, threeQuartersSeen_ = false;
};

void checkUse(SelfTestRun& run) {
  TestController controller = modelsController(run, kStored);
  // Shared between this function and the lambda below, so the loader stays alive as long as the
  // controller may still call it.
  auto loader = std::make_shared<SteppedLoader>();
  controller->services().modelLoader = [loader](const std::string& id, auto,
                                                std::function<void(double)> fraction) {
    return loader->load(id, fraction);
  };
  const auto page = PageProbe::collectPage(*controller, "Models (use)");
  // kStored is the selected row, so the first match is the control of the kTarget row.
  const auto use = std::find_if(page.begin(), page.end(), isUseControl);
  expect(use != page.end(), "The Models page shows a Use this model control for the non-Active row");
  expect(pressElement(use->element), "The Use this model control presses");
  try {
    waitFor(
        [&] {
          // The predicate also drives the load. The loader reports 0.25 and blocks, this line
          // passes that on to saw(), the loader wakes and reports 0.75, and the next poll releases
          // it again. Without this call both holds would run into their timeouts.
          if (const auto fraction = controller->loadProgress()) loader->saw(*fraction);
          const auto [quarter, threeQuarters] = loader->seen();
          // All four conditions are needed: the phase can be idle before the load starts, and the
          // flags are set while it is still running.
          return quarter && threeQuarters && controller->phase() == ControllerPhase::idle &&
                 controller->loadedModel() == kTarget;
        },
        "");
  } catch (const SelfTestFailure&) {
    // What was seen is told below.
  }
  std::vector<std::string> loads = loader->loads();
  // Comparing the whole list also catches a press that starts the load twice.
  expect(loads == std::vector<std::string>{kTarget},
         "Use loads the pressed row's model through the existing loader, got " + listText(loads));
  const auto [quarter, threeQuarters] = loader->seen();
  expect(quarter && threeQuarters, std::string("Numeric progress is reported during the load, saw ") +
                                       (quarter ? "true" : "false") + "/" +
                                       (threeQuarters ? "true" : "false"));
  expect(controller->phase() == ControllerPhase::idle && controller->loadedModel() == kTarget,
         "The Use press completes the real load path, phase " + phaseText(controller->phase()) + " loaded '" +
             controller->loadedModel() + "'");
  expect(!controller->loadProgress(), "A finished load clears the progress bar");
  // Checks memory and the saved setting separately, since the choice is expected to reach the
  // setting only through a completed load.
  expect(controller->model() == kTarget && platform::UserDefaults::standard().string("model") == kTarget,
         "The loaded choice persists, as every load does");
  pump();
  const auto after = PageProbe::collectPage(*controller, "Models (after use)");
  // The count is one again, as in checkRows, but now kTarget is selected and the kStored row
  // offers the control.
  expect(useControls(after) == 1, "After Use loads, only the other row offers Use this model");
  expect(has(labelsOf(after), "Active"), "The pressed row's state reads Active");
  run.pass(
      "Models Use — the existing loader with the pressed row's id, numeric progress, row Active, choice "
      "persisted");
}

}  // namespace

void checkModelsPage(SelfTestRun& run) {
  TestController controller = modelsController(run, kStored);
  checkRows(run, controller);
  // Takes over the open Models page from checkRows and gives the controller an engine, a change
  // the next two checks do not see because they make new controllers.
  checkMemory(run, controller);
  checkLegacySelection(run);
  checkUse(run);
}

}  // namespace quedra::selftest
