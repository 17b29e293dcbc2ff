/*
 * Follows one stored microphone choice through dictation, the tray submenu, the Settings picker
 * and its storage, with a scripted device list and capture in place of hardware.
 * checkMicrophoneChoice covers a chosen device that is present and then absent, and afterwards
 * runs the three helpers, each with state of its own: a fallback that fails to start, the menu and
 * picker, and persistence. Changing the device list does not by itself update what was already
 * read, so the checks refresh the controller or the submenu before they look.
 */
#include "Quedra/selftest/checks/MicrophoneChecks.hpp"

#include <filesystem>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/controller/StatusMenuBuilder.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"

namespace quedra::selftest {

namespace {

// The checks tell the devices apart by the first field, the unique ID; the second is the name
// shown to the user and may change.
const InputDevice kStudio{"studio-usb", "Studio USB"}, kBuiltin{"builtin", "Built-in Microphone"};

std::vector<std::string> titles(const Menu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items()) out.push_back(item->title);
  return out;
}

// Check marks in item order, so that entry i here belongs to entry i of titles() for the same
// menu.
std::vector<bool> states(const Menu& menu) {
  std::vector<bool> out;
  for (const auto& item : menu.items()) out.push_back(item->checked);
  return out;
}

std::string listed(const std::vector<std::string>& texts) {
  std::string out = "[";
  // The separator is chosen by position: two texts a and b give ['a', 'b'], and an empty list
  // gives [].
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", '" : "'") + texts[i] + "'";
  return out + "]";
}

// A fallback whose own start fails: nothing records, the file goes, the status says why.
void checkFailedFallbackStart(SelfTestRun& run) {
  TestController controller(run);
  // A temporary is enough, as this check needs what the install leaves on the controller and never
  // reads the fixture itself.
  DeliveryFixture(run).install(*controller);
  // Just the built-in device is connected while the studio one is chosen next, which forces the
  // dictation onto the fallback path.
  controller.devices->set({kBuiltin}, kBuiltin);
  controller->microphones().choose(MicrophoneChoice::device(kStudio));
  controller.capture->failStarts(std::make_exception_ptr(CaptureError(CaptureError::Code::couldNotStart)));
  // True means only that the dictation was accepted. The failing start shows up later, so the
  // return to idle has to be waited for.
  expect(controller->dictation().startDictation(), "A dictation must start while idle");
  waitFor([&] { return controller->phase() == ControllerPhase::idle; }, "A failed fallback start must end");
  // Lifted here so that the second dictation below can start; the requests made so far stay
  // recorded.
  controller.capture->failStarts(nullptr);
  // A request without a device stands for the system default, so an empty device shows that the
  // failed start was the fallback and not an attempt at the studio microphone. Its file path is
  // what the deletion is checked against.
  const auto last = controller.capture->requests().back();
  expect(!last.device && !controller->dictation().recordingURL() &&
             controller->status() == CaptureError::description(CaptureError::Code::couldNotStart) &&
             !std::filesystem::exists(last.file),
         "A failed fallback start reports its message and deletes the file" + got(controller->status()));
  // This time the fallback does start. Cancelling it at once shows that the notice outlives the
  // dictation it arose in.
  controller.startRecording();
  controller->dictation().cancel();
  expect(controller->microphoneFallback() == MicrophoneFallback{kStudio.name, kBuiltin.name},
         "The notice names the absent microphone and the one used, and stays after the dictation");
  expect(controller->microphoneFallback()->message() ==
             "Studio USB is not connected. Using Built-in Microphone.",
         "Settings names the fallback" + got(controller->microphoneFallback()->message()));
}

// The tray menu's Microphone submenu and the Settings picker over one stored choice.
void checkMicrophoneMenu(SelfTestRun& run) {
  TestController controller(run);
  controller.devices->set({kBuiltin, kStudio}, kBuiltin);
  // Builds the picker's titles straight from the options, without a menu, so that a wrong list can
  // be told from a wrongly filled submenu.
  const auto pickerTitles = [](const std::vector<InputDevice>& connected, const MicrophoneChoice& chosen) {
    std::vector<std::string> out;
    for (const auto& option : MicrophoneChoice::options(connected, chosen)) out.push_back(option.title);
    return out;
  };
  expect(pickerTitles({kBuiltin, kStudio}, MicrophoneChoice::systemDefault()) ==
             std::vector<std::string>{"System default", "Built-in Microphone", "Studio USB"},
         "The options are System default and each connected device");
  expect(pickerTitles({kBuiltin}, MicrophoneChoice::device(kStudio)) ==
             std::vector<std::string>{"System default", "Built-in Microphone", "Studio USB (not connected)"},
         "An absent chosen device stays listed by its stored name");

  auto& builder = controller->statusMenu().builder();
  const auto menu = builder.build();
  const auto* holder = menu->itemTitled("Microphone");
  expect(holder && holder->submenu, "The menu has a Microphone submenu");
  // Kept for the rest of the check: the later updates are made on this same submenu, and its
  // identity is compared after the main menu updates.
  const auto submenu = holder->submenu;
  const auto pasteLast = menu->indexOf(menu->item("pasteLastTranscript"));
  expect(pasteLast && menu->indexOf(holder) == *pasteLast + 1, "The Microphone submenu follows Paste Last");
  // The submenu takes its items from the devices at the moment it is asked to update, as on
  // opening. The check has to make that call itself before each look at the items.
  builder.menuNeedsUpdate(*submenu);
  expect(
      titles(*submenu) == std::vector<std::string>{"System default", "Built-in Microphone", "Studio USB"} &&
          states(*submenu) == std::vector<bool>{true, false, false},
      "The submenu lists the live devices and marks System default, got " + listed(titles(*submenu)));
  // Index 2 is "Studio USB" by the list just verified, after System default at 0 and the built-in
  // microphone at 1.
  builder.microphoneItemChosen(*submenu->items()[2]);
  expect(controller->microphones().preference().choice() == MicrophoneChoice::device(kStudio),
         "Choosing a submenu item writes the stored choice");
  // Unplugs the chosen device. The stored choice is untouched, so the third entry must stay, now
  // marked as not connected and still checked.
  controller.devices->set({kBuiltin}, kBuiltin);
  builder.menuNeedsUpdate(*submenu);
  expect(
      titles(*submenu) == std::vector<std::string>{"System default", "Built-in Microphone",
                                                   "Studio USB (not connected)"} &&
          states(*submenu) == std::vector<bool>{false, false, true},
      "The submenu follows the live list and still marks an absent choice, got " + listed(titles(*submenu)));
  // An update of the main menu must not swap the submenu for a new one, so the pointers are
  // compared and not just the titles.
  builder.menuNeedsUpdate(*menu);
  expect(menu->itemTitled("Microphone") && menu->itemTitled("Microphone")->submenu == submenu,
         "Opening the main menu keeps the submenu");
  controller->microphones().refreshInputDevices();
  expect(controller->connectedInputDevices() == std::vector{kBuiltin}, "Settings reads the live device list");
  controller->microphones().choose(MicrophoneChoice::systemDefault());
  // The choice was made outside the menu, so the submenu needs another update before its check
  // mark can be read.
  builder.menuNeedsUpdate(*submenu);
  expect(!submenu->items().empty() && submenu->items().front()->checked,
         "A choice made in Settings shows in the submenu");
  run.pass(
      "Microphone submenu \u2014 follows Paste Last, lists the live devices, marks the stored choice, also "
      "an absent one, and shares it with Settings");
}

void checkMicrophonePersistence(SelfTestRun& run) {
  // This optional plays the part of the settings store: the preference reads and writes it through
  // the two closures. They hold it by reference, so it has to be declared before the preference
  // and outlive it.
  std::optional<MicrophonePreference::Stored> stored;
  MicrophonePreference first([&] { return stored; }, [&](const auto& value) { stored = value; });
  first.set(MicrophoneChoice::device(kStudio));
  expect(stored == MicrophonePreference::Stored{{"uniqueID", kStudio.uniqueID}, {"name", kStudio.name}},
         "The choice is stored by unique ID with its name");
  // Each call builds a new preference over the same stored value, as a new launch would. Its
  // writer does nothing, so the answer comes from what was stored before and reading cannot alter
  // it.
  const auto relaunched = [&] {
    return MicrophonePreference([&] { return stored; }, [](const auto&) {}).choice();
  };
  expect(relaunched() == MicrophoneChoice::device(kStudio), "The choice persists across relaunches");
  // Same unique ID, new name: the device is recognised by the ID, and both the stored record and
  // the current choice take on "Studio USB 2".
  first.noteConnected({{kStudio.uniqueID, "Studio USB 2"}});
  expect(stored && stored->at("name") == "Studio USB 2" &&
             first.choice() == MicrophoneChoice::device({kStudio.uniqueID, "Studio USB 2"}),
         "A renamed device keeps its stored name current");
  first.set(MicrophoneChoice::systemDefault());
  // An empty store reads back as System default, so no separate value is needed for it.
  expect(!stored && relaunched().isSystemDefault(),
         "System default stores nothing, so it follows the desktop's default");
  run.pass(
      "microphone choice persistence \u2014 by unique ID with its name, across relaunches, renamed, System "
      "default stores nothing");
}

}  // namespace

void checkMicrophoneChoice(SelfTestRun& run) {
  const InputDevice studio{"studio-usb", "Studio USB"}, builtin{"builtin", "Built-in Microphone"};
  TestController controller(run);
  DeliveryFixture fixture(run);
  fixture.install(*controller);
  controller.devices->set({studio, builtin}, builtin);
  controller->microphones().refreshInputDevices();
  expect(controller->connectedInputDevices().size() == 2, "Both connected microphones must be listed");
  const auto options =
      MicrophoneChoice::options(controller->connectedInputDevices(), MicrophoneChoice::systemDefault());
  expect(options.size() == 3 && options.front().choice.isSystemDefault(),
         "The choices must be the system default and each connected microphone");

  // Chosen and present: recorded from it by unique id.
  controller->microphones().choose(MicrophoneChoice::device(studio));
  expect(controller->microphones().preference().choice().uniqueID() == studio.uniqueID,
         "The choice must be kept by unique id");
  // Runs a whole dictation, after which the newest capture request shows which device was really
  // asked for, and not just which one was stored.
  controller.dictate("present");
  expect(controller.capture->requests().back().device == studio.uniqueID,
         "A present choice must be recorded from");
  expect(!controller->microphoneFallback(), "A present choice needs no notice");

  // Chosen but absent: the system default, with a notice naming both.
  controller.devices->set({builtin}, builtin);
  // The device goes from both the list and the capture, so the two agree that it is absent.
  controller.capture->makeUnavailable(studio.uniqueID);
  controller.startRecording();
  const auto requests = controller.capture->requests();
  // Only the newest request counts, so the check holds whether or not the absent device was tried
  // first.
  expect(!requests.back().device, "An absent choice must fall back to the system default");
  const auto fallback = controller->microphoneFallback();
  expect(fallback && fallback->chosen == studio.name,
         "The fallback must name the absent microphone" +
             got(fallback ? std::optional(fallback->message()) : std::nullopt));
  expect(controller->microphones().preference().choice().uniqueID() == studio.uniqueID,
         "A fallback must not change the stored choice");
  controller->dictation().stop();
  controller.waitUntilIdle();

  // Back again: recorded from it, the notice cleared by choosing again.
  controller.devices->set({studio, builtin}, builtin);
  // The stored choice is still the studio microphone at this point, since the fallback left it
  // alone. Picking System default is therefore a real change, and it is the act of choosing that
  // must clear the notice.
  controller->microphones().choose(MicrophoneChoice::systemDefault());
  expect(!controller->microphoneFallback(), "A new choice must clear the notice");
  run.pass(
      "microphone choice \u2014 System default, chosen present, chosen absent with a notice, a choice that "
      "stays "
      "stored through a fallback, and persistence by unique ID");
  checkFailedFallbackStart(run);
  checkMicrophoneMenu(run);
  checkMicrophonePersistence(run);
}

}  // namespace quedra::selftest
