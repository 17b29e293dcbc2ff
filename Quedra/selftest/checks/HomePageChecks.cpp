/*
 * Checks the Home page in layers, from its plain rules to the labels in the window. The first
 * group evaluates HomeState values built by hand, the next two run a controller with injected
 * permission services and delivery dependencies, the fourth parses and loads release notes from a
 * scratch folder, and the last opens the window and reads the page. Several injected functions
 * share a value with the check, which can change a fact such as microphone access, or count calls,
 * after the function is installed. Groups that need a controller build their own.
 */
#include "Quedra/selftest/checks/HomePageChecks.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/controller/Permissions.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/PageProbe.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/selftest/harness/WindowController.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/ReleaseNotes.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra::selftest {
namespace {

namespace fs = std::filesystem;
using Item = HomeState::Item;
using Outcome = PasteTarget::Outcome;

// The identifier as the controller holds it. Home shows a shorter display name, which the checks
// below spell out, so the two have to change together.
constexpr const char* kParakeet = "parakeet-tdt-0.6b-v3";

// The switch has no default, so a compiler can warn when an Item is added without a name; the last
// return covers a value outside the enumerators.
std::string itemName(Item item) {
  switch (item) {
    case Item::microphone:
      return "microphone";
    case Item::accessibility:
      return "accessibility";
    case Item::model:
      return "model";
    case Item::firstDictation:
      return "firstDictation";
  }
  return "?";
}

// A state with nothing missing: every checklist item is done and the readiness is Ready. Each case
// changes one fact from here, so the result can be put down to that fact.
HomeState baseState() {
  HomeState state;
  state.microphone = MicrophoneAccess::granted;
  state.accessibilityTrusted = true;
  state.model = HomeState::Loaded{kParakeet};
  state.shortcut = "Ctrl+Alt+Space";
  state.newestTranscript = "Hello";
  return state;
}

// Takes any callable that edits a HomeState. It starts from a fresh base state at each call, so
// changes never add up between rows.
template <typename Change>
HomeState with(Change change) {
  HomeState state = baseState();
  change(state);
  return state;
}

void checkStateRules(SelfTestRun& run) {
  const HomeState::Ready ready{"Parakeet v3", "Ctrl+Alt+Space"};
  const std::string line = baseState().readinessLine();
  expect(line == "Ready \u00b7 Parakeet v3 \u00b7 Ctrl+Alt+Space to dictate",
         "Ready names the loaded model and the current shortcut" + got(line));
  // Searches for the display name alone, since the full wording of the line was compared just
  // above.
  expect(with([](HomeState& s) { s.model = HomeState::Loaded{"openai_whisper-large-v3-v20240930_turbo"}; })
                 .readinessLine()
                 .find("Large v3 Turbo") != std::string::npos,
         "Ready names whichever model is loaded");
  // Access that was not asked for and missing keystroke permission both still give Ready, although
  // each leaves a checklist item open. Readiness asks whether a dictation can work, the checklist
  // whether setup is complete.
  const struct {
    HomeState state;
    HomeState::Readiness readiness;
    const char* message;
  } readiness[] = {
      {with([](HomeState& s) { s.microphone = MicrophoneAccess::notAsked; }), ready,
       "Microphone not yet asked does not block readiness: the first dictation or Home asks"},
      {with([](HomeState& s) { s.microphone = MicrophoneAccess::denied; }), HomeState::MicrophoneOff{},
       "A denied microphone is what is missing"},
      {with([](HomeState& s) { s.accessibilityTrusted = false; }), ready,
       "Keystrokes for paste are not part of readiness: the copy works without them"},
      {with([](HomeState& s) { s.model = HomeState::NoModel{}; }), HomeState::NoModelLoaded{},
       "No loaded model is what is missing"},
      {with([](HomeState& s) {
         // The progress of 0.4 must reach Preparing unchanged, while the identifier becomes the
         // display name.
         s.model = HomeState::Loading{kParakeet, 0.4};
       }),
       HomeState::Preparing{"Parakeet v3", 0.4}, "A loading model shows its progress"},
  };
  for (const auto& row : readiness) expect(row.state.readiness() == row.readiness, row.message);

  // Each row leaves exactly one item open. Microphone and model have two rows because two
  // different facts leave them undone: not asked or denied, and no model or one still loading.
  const struct {
    Item item;
    HomeState state;
  } checklist[] = {
      {Item::microphone, with([](HomeState& s) { s.microphone = MicrophoneAccess::notAsked; })},
      {Item::microphone, with([](HomeState& s) { s.microphone = MicrophoneAccess::denied; })},
      {Item::accessibility, with([](HomeState& s) { s.accessibilityTrusted = false; })},
      {Item::model, with([](HomeState& s) { s.model = HomeState::NoModel{}; })},
      {Item::model, with([](HomeState& s) {
         // Loading without a known progress must count as not done too.
         s.model = HomeState::Loading{kParakeet, std::nullopt};
       })},
      {Item::firstDictation, with([](HomeState& s) { s.newestTranscript.reset(); })},
  };
  for (const auto& row : checklist) {
    expect(!row.state.isDone(row.item) && row.state.showsChecklist(),
           itemName(row.item) + " is not done and the checklist shows");
    // The other items must stay done, which shows that a fact affects its own item and no other.
    for (const Item other : HomeState::kItems)
      if (other != row.item) expect(row.state.isDone(other), "Only " + itemName(row.item) + " is not done");
  }
  run.pass(
      "Home state — readiness names the model and shortcut or what is missing, and each checklist item "
      "reflects its fact");
}

// Walks the microphone item through not asked, granted and denied, and checks which of the two
// actions Home takes: a request for access or a visit to the settings.
void checkMicrophoneAction(SelfTestRun& run) {
  TestController controller(run);
  auto& services = controller->services();
  // Shared pointers captured by value, because the controller is declared first and destroyed
  // last: its services still hold these functions when the locals are gone.
  auto access = std::make_shared<MicrophoneAccess>(MicrophoneAccess::notAsked);
  auto requests = std::make_shared<int>(0);
  auto opened = std::make_shared<std::vector<std::string>>();
  // The first function reads the current access, the second asks for it.
  services.microphoneAccess = {[access] { return *access; },
                               [access, requests](std::function<void(bool)> done) {
                                 ++*requests;
                                 *access = MicrophoneAccess::granted;
                                 // Answers at once, within the request. Access is already set to
                                 // granted, so a re-read made from this callback sees the new
                                 // value.
                                 done(true);
                               }};
  services.accessibilityChecker = [] { return false; };
  services.urlOpener = [opened](const std::string& url) { opened->push_back(url); };
  // The functions were replaced after the controller was built, so its permission state is read
  // again before Home is judged.
  controller->permissions().refresh();
  expect(controller->homeState().microphone != MicrophoneAccess::granted &&
             !controller->homeState().accessibilityTrusted,
         "Home reads the injected microphone and keystroke state");
  bool finished = false;
  controller->permissions().requestMicrophoneFromHome([&] { finished = true; });
  waitFor([&] { return finished; }, "Home's microphone request must finish");
  expect(*requests == 1 && opened->empty(), "Not asked: Home requests access once, got " +
                                                std::to_string(*requests) + " requests, " +
                                                listText(*opened));
  expect(controller->homeState().isDone(Item::microphone),
         "After access is granted the microphone item is done");
  *access = MicrophoneAccess::denied;
  // Must be reset, or the next wait would end at once on the value left by the first request.
  finished = false;
  controller->permissions().requestMicrophoneFromHome([&] { finished = true; });
  waitFor([&] { return finished; }, "Home's microphone request must finish");
  expect(*requests == 1, "Denied: Home never requests again");
  // Compares the whole list, so a second page opened by mistake would fail as well.
  expect(*opened == std::vector<std::string>{kMicrophoneSettingsURL},
         "Denied: Home opens the sound settings, got " + listText(*opened));
  services.accessibilityChecker = [] { return true; };
  controller->permissions().refresh();
  expect(controller->homeState().accessibilityTrusted, "The keystroke check re-reads on refresh");
  run.pass(
      "Home microphone action — requests when not asked, opens the settings when denied, through the "
      "injected "
      "seam");
}

// For failure messages; "none" stands for a delivery that gave no outcome, which differs from
// `unavailable`.
std::string outcomeText(const std::optional<Outcome>& outcome) {
  if (!outcome) return "none";
  switch (*outcome) {
    case Outcome::sent:
      return "sent";
    case Outcome::permissionMissing:
      return "permissionMissing";
    case Outcome::modifiersHeld:
      return "modifiersHeld";
    case Outcome::unavailable:
      return "unavailable";
  }
  return "?";
}

// The keys the settings file holds now: what the application has stored, in this run's
// scratch copy.
std::set<std::string> storedKeys() {
  std::set<std::string> keys;
  std::ifstream in(platform::UserDefaults::standard().file(), std::ios::binary);
  // A file that cannot be opened, for instance because nothing has been stored yet, counts as
  // holding no keys.
  if (!in) return keys;
  const std::string text(std::istreambuf_iterator<char>(in), {});
  const auto settings = platform::parseBoundedJson(text, 64);
  // Collects just the top-level names. A new key shows as a difference between two calls, a
  // changed value does not.
  for (const auto& member : settings.items()) keys.insert(member.key());
  return keys;
}

// One delivery of a try-it transcript: no paste target unless `script` gives one, every
// key into `collector`, a clipboard of its own.
struct TryIt {
  std::string text;
  // The answer of the permission checker, which is separate from whether there is a target to
  // paste into.
  bool keysAllowed = true;
  bool quedraInFront = true;
  bool normalizationFailed = false;
  // Handed on to the delivery as it is. The first delivery in checkTryIt sets it, the later ones
  // leave it empty.
  std::optional<Controller::NewDictation> newDictation{};
  // Runs after the defaults are in place, so it can replace any of them.
  std::function<void(DeliveryDependencies&)> script{};
};

// Holds copies, because the fixture and its clipboard end with the call to deliver.
struct Delivered {
  std::optional<Outcome> outcome;
  std::optional<std::string> copied;
};

Delivered deliver(const SelfTestRun& run, Controller& controller,
                  const std::shared_ptr<EventCollector>& collector, const TryIt& tryIt) {
  // A new fixture for each delivery, so text from an earlier one cannot pass for this one's copy.
  // The collector comes from the caller and gathers keys across deliveries.
  DeliveryFixture fixture(run, [&](DeliveryDependencies& dependencies) {
    dependencies.eventPoster = EventCollector::poster(collector);
    dependencies.targetResolver = [] { return std::optional<PasteTarget>(); };
    // Copies the flag into the function, which then does not depend on how long `tryIt` lives.
    dependencies.permissionChecker = [allowed = tryIt.keysAllowed] { return allowed; };
    dependencies.quedraIsFrontmost = [front = tryIt.quedraInFront] { return front; };
    if (tryIt.script) tryIt.script(dependencies);
  });
  const auto outcome =
      fixture.deliver(controller, tryIt.text, false, tryIt.normalizationFailed, tryIt.newDictation);
  return {outcome, fixture.pasteboard->contents};
}

// Makes several deliveries on one controller. They differ in permission, the application in front,
// normalization and target, and the outcome, the copy and the status are compared for each case
// that concerns them.
void checkTryIt(SelfTestRun& run) {
  // Kept in a variable so that a second controller can later open the same saved History.
  const auto saved = std::make_shared<InMemoryHistoryStorage>();
  TestController controller(run, saved);
  // The deliveries go the automatic paste's way, whatever the scratch settings hold.
  controller->autoPaste.set(true);
  expect(controller->navigation.page() == WindowPage::home, "A fresh window opens on Home");
  expect(!controller->newestTranscript() && !controller->homeState().newestTranscript,
         "Before any dictation, the try-it area is empty and First dictation is not done");
  // Read after the setting above is changed, so a key stored by that call is not mistaken for one
  // left by the dictation.
  const auto keysBefore = storedKeys();

  const std::string tried = "Trying Quedra on Home";
  const auto collector = std::make_shared<EventCollector>();
  const auto first =
      deliver(run, *controller, collector, {.text = tried, .newDictation = Controller::NewDictation{1.0}});
  expect(first.copied == tried, "A dictation with Quedra in front is still copied to the clipboard");
  expect(collector->events.empty(), "Quedra never pastes into itself");
  expect(first.outcome == Outcome::unavailable,
         "The delivery outcome is unchanged with Quedra in front, got " + outcomeText(first.outcome));
  // Used as a prefix: it ends with a separator, and what follows it in the status is left open.
  const std::string success = "Transcribed \u00B7 copied to the clipboard \u00B7 ";
  expect(controller->status().starts_with(success),
         "With Quedra in front the status reads as success, got '" + controller->status() + "'");
  expect(controller->newestTranscript() == tried && controller->homeState().newestTranscript == tried,
         "The try-it area shows the newest transcript");
  expect(controller->homeState().isDone(Item::firstDictation),
         "First dictation completed reads the same newest transcript");
  expect(storedKeys() == keysBefore, "No flag is stored for the first dictation");
  {
    // A second controller that has seen no dictation itself. Its transcript and its finished item
    // can come only from the storage it shares with the first.
    TestController reopened(run, saved);
    const HomeState state = reopened->homeState();
    expect(state.newestTranscript == tried && state.isDone(Item::firstDictation),
           "Home recovers its try-it text and completed-dictation checklist from saved History");
  }

  // No target is given here either, but the outcome is now permissionMissing and not unavailable,
  // so a missing permission takes precedence over a missing target.
  const auto withoutKeys =
      deliver(run, *controller, collector, {.text = "No Accessibility on Home", .keysAllowed = false});
  expect(
      withoutKeys.outcome == Outcome::permissionMissing && withoutKeys.copied == "No Accessibility on Home",
      "Without synthesized keys the outcome and the copy are unchanged");
  expect(controller->status().starts_with(success),
         "Without synthesized keys, a dictation with Quedra in front still reads as success, got '" +
             controller->status() + "'");
  deliver(run, *controller, collector, {.text = "Fallback on Home", .normalizationFailed = true});
  expect(controller->status().starts_with("Normalization unavailable \u00B7 " + success),
         "The normalization notice stays in front, got '" + controller->status() + "'");
  // Again there is no target; the application in front is what changes the wording, from success
  // to the hint to paste by hand.
  deliver(run, *controller, collector, {.text = "Other app text", .quedraInFront = false});
  expect(controller->status().starts_with("Copied \u00B7 Ctrl+V to paste"),
         "With another application in front the status is the usual one, got '" + controller->status() + "'");

  // A paste that goes out never needs to know who is in front.
  auto reads = std::make_shared<int>(0);
  auto mainLoop = controller->services().mainLoop;
  const auto sent = deliver(run, *controller, collector,
                            {.text = "Sent text", .script = [&](DeliveryDependencies& d) {
                               // Gives this delivery a real target, in place of the empty one that
                               // deliver sets by default.
                               d.targetResolver = [] { return std::optional(standardInputTarget()); };
                               d.modifiersChecker = [mainLoop](std::function<void(bool)> answer) {
                                 // Answers from the main loop and not within the call, so the
                                 // delivery has to wait for the callback. True lets the paste go
                                 // on, as the outcome below shows.
                                 mainLoop->post([answer] { answer(true); });
                               };
                               // Counts each call. It answers true, so a read would also be able
                               // to turn the status into the success wording.
                               d.quedraIsFrontmost = [reads] {
                                 ++*reads;
                                 return true;
                               };
                             }});
  expect(sent.outcome == Outcome::sent && controller->status().starts_with("Paste sent") && *reads == 0,
         "A sent paste keeps its usual status and never reads the frontmost fact, got '" +
             controller->status() + "', " + std::to_string(*reads) + " reads");
  run.pass(
      "Home try-it area — one newest-transcript source, no stored flag, and a dictation with Quedra in "
      "front reads as success with delivery unchanged");
}

// Binary mode keeps each "\n" as it is on Windows, where text mode would write two characters.
void write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  out.close();
  // Tested after close, because buffered text may reach the disk only then, and a failure would
  // otherwise go unseen.
  if (!out) throw SelfTestFailure("Could not write " + file.string());
}

void checkWhatsNew(SelfTestRun& run) {
  const fs::path folder = RunFolder::scratch(run, "quedra-notes-");
  fs::create_directories(folder);
  // Traced through the parser: the first line loses "- " and keeps its asterisks, blank lines
  // vanish, the paragraph loses the spaces and the tab around it, and "-  Indented bullet" loses
  // one dash and one space, so a leading space remains.
  const std::string notes = "- Faster **first** load\n\n  A paragraph kept whole.\t\n-  Indented bullet\n";
  write(folder / "1.2.3.md", notes);
  // Holds nothing but white space: the file exists, yet it has to give the same answer as a
  // version without a file.
  write(folder / "1.2.4.md", " \n\t\n\n");
  const std::vector<ReleaseNotes::Line> lines = {ReleaseNotes::Line::bullet("Faster **first** load"),
                                                 ReleaseNotes::Line::paragraph("A paragraph kept whole."),
                                                 ReleaseNotes::Line::bullet(" Indented bullet")};
  const auto parsed = ReleaseNotes::parse("1.2.3", notes);
  expect(parsed && parsed->lines == lines,
         "Bullets and paragraphs parse in order, with inline markdown kept");
  expect(!ReleaseNotes::parse("1.2.4", " \n\t\n\n"), "Blank notes count as no notes");
  const auto loaded = ReleaseNotes::load("1.2.3", folder);
  expect(loaded && loaded->version == "1.2.3" && loaded->lines.size() == 3,
         "A version's file loads from its folder");
  expect(!ReleaseNotes::load("9.9.9", folder), "A version with no file has no notes");
  expect(!ReleaseNotes::load("1.2.4", folder), "An empty file has no notes");
  // The version has a file, but without a folder there is nowhere to look for it.
  expect(!ReleaseNotes::load("1.2.3", std::nullopt), "No notes folder means no notes");
  run.pass("What's new parsing and loading — bullets and paragraphs, blank and missing files have no notes");
}

// Reads the page as it is now and skips records without a label. The result is a snapshot, so it
// has to be taken again after each change to the page.
std::vector<std::string> labelsOf(TestController& controller, const std::string& name) {
  std::vector<std::string> labels;
  for (const auto& record : PageProbe::collectPage(*controller, name))
    if (record.label) labels.push_back(*record.label);
  return labels;
}

// Compares whole labels; a label that merely contains the text does not count.
bool has(const std::vector<std::string>& labels, const std::string& text) {
  return std::find(labels.begin(), labels.end(), text) != labels.end();
}

// Limits the count to the size, so a page with 5 labels and a count of 12 gives all 5 and never
// runs past the end.
std::string first(const std::vector<std::string>& labels, size_t count) {
  return listText({labels.begin(), labels.begin() + std::min(count, labels.size())});
}

// The same limit, counted from the end, keeps the start from falling before the first label.
std::string last(const std::vector<std::string>& labels, size_t count) {
  return listText({labels.end() - std::min(count, labels.size()), labels.end()});
}

// Takes its date from the system clock, so the entry counts as recorded just now.
HistoryEntry entry(const std::string& text, std::int64_t words) {
  HistoryEntry made;
  made.text = text;
  made.date = platform::Date::fromTimePoint(std::chrono::system_clock::now());
  made.wordCount = words;
  made.recordingDuration = 1;
  made.model = "test";
  return made;
}

// Shows the window first with every item open, then with all of them done, and last with a History
// change alone. After each change the main loop is pumped and the labels are collected again.
void checkOnScreen(SelfTestRun& run) {
  TestController controller = makeWindowController(run);
  // The engine and the model name are cleared together, and both are set again below; Home must
  // not be left with one and without the other.
  controller->engine = nullptr;
  controller->loadedModel.set("");
  auto& services = controller->services();
  services.microphoneAccess = {[] { return MicrophoneAccess::notAsked; }, [](auto done) { done(false); }};
  services.accessibilityChecker = [] { return false; };
  controller->windows().showSettings();
  // Lets pending work on the main loop run, so that the page is built before its labels are read.
  pump();
  auto labels = labelsOf(controller, "Home");
  expect(has(labels, "No model loaded \u00b7 choose one on Models"),
         "Home shows what is missing, got " + first(labels, 12));
  // The item titles come from the same function as the page's, while the button texts are spelled
  // out here.
  for (const std::string& text :
       {itemTitle(Item::microphone), itemTitle(Item::accessibility), itemTitle(Item::model),
        itemTitle(Item::firstDictation), std::string("Allow microphone"), std::string("Open Models"),
        std::string("Try it")})
    expect(has(labels, text), "Home shows '" + text + "', got " + first(labels, 20));

  services.microphoneAccess = {[] { return MicrophoneAccess::granted; }, [](auto done) { done(true); }};
  services.accessibilityChecker = [] { return true; };
  // Without this call the controller would keep the permissions it read before the functions were
  // replaced.
  controller->permissions().refresh();
  controller->engine = controller.engine;
  controller->loadedModel.set(kParakeet);
  // Recording straight into History completes the fourth item, the first dictation, with no
  // delivery involved.
  controller->history().record(entry("Shown on Home", 3));
  pump();
  labels = labelsOf(controller, "Home (all done)");
  expect(
      has(labels, "Ready \u00b7 Parakeet v3 \u00b7 " + controller->shortcut().displayLabel() + " to dictate"),
      "Home shows Ready with the model and shortcut, got " + first(labels, 12));
  expect(!has(labels, itemTitle(Item::firstDictation)) && !has(labels, "Set up"),
         "The checklist hides when every item is done");
  expect(has(labels, "Shown on Home"), "The try-it area shows the newest transcript");

  // Nothing but the store changes here, so the page has to follow History itself and not wait for
  // a status or permission update.
  controller->history().record(entry("Newest live History on Home", 6));
  pump();
  labels = labelsOf(controller, "Home (live History)");
  expect(has(labels, "Newest live History on Home") && !has(labels, "Shown on Home"),
         "Home refreshes its try-it text when only History changes");
  // Whether notes are bundled depends on the build, so both cases are covered: with notes the
  // heading and the version must show, without them the heading must be absent.
  if (const auto& notes = services.releaseNotes) {
    expect(has(labels, "What's new") && has(labels, "Quedra " + notes->version),
           "Home shows What's new for the bundled " + notes->version + " notes, got " + last(labels, 12));
  } else {
    expect(!has(labels, "What's new"),
           "With no bundled notes, Home hides What's new, got " + last(labels, 12));
  }
  run.pass(
      "Home page on screen — what is missing, the checklist and its actions, then Ready, the hidden "
      "checklist, "
      "the newest transcript, and What's new");
}

}  // namespace

void checkHomePage(SelfTestRun& run) {
  checkStateRules(run);
  checkMicrophoneAction(run);
  checkTryIt(run);
  checkWhatsNew(run);
  checkOnScreen(run);
}

}  // namespace quedra::selftest
