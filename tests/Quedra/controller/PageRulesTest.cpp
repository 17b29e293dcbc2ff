// The Settings and Models pages' rules, without widgets.
#include <gtest/gtest.h>

#include "Quedra/controller/ModelRows.hpp"
#include "Quedra/controller/SettingsCards.hpp"

namespace quedra {
namespace {

TEST(ModelRowsTest, CardStateButtonAndNotice) {
  struct Case {
    const char* selected;
    // Whether the model's files are on this computer.
    bool cached;
    // Whether the selected model is loaded or loading, as opposed to merely selected.
    bool inUse;
    ModelRowState state;
    const char* button;
  };
  // A card is active only if its model is selected and in use; otherwise the files decide between
  // use and download. The button text follows the files alone, so the first row is active and
  // still has "Download and use" as its title.
  const Case cases[] = {{"parakeet-tdt-0.6b-v3", false, true, ModelRowState::active, "Download and use"},
                        {"parakeet-tdt-0.6b-v3", true, true, ModelRowState::active, "Use this model"},
                        // Selected but neither loaded nor loading: the card offers to load it.
                        {"parakeet-tdt-0.6b-v3", true, false, ModelRowState::use, "Use this model"},
                        {"parakeet-tdt-0.6b-v3", false, false, ModelRowState::download, "Download and use"},
                        {"other", true, false, ModelRowState::use, "Use this model"},
                        {"other", false, false, ModelRowState::download, "Download and use"},
                        {"", false, false, ModelRowState::download, "Download and use"}};
  for (const auto& c : cases) {
    // The card's own id stays the same in each row, so "other" and the empty selection stand for
    // cards that are not selected.
    const auto state = model_rows::state(c.selected, "parakeet-tdt-0.6b-v3", c.cached, c.inUse);
    EXPECT_EQ(state, c.state) << c.selected;
    EXPECT_EQ(model_rows::buttonTitle(c.cached, false), c.button);
    EXPECT_EQ(model_rows::buttonTitle(c.cached, true), "Retry") << "after a failed load";
  }
  // A supported selection needs no notice. An id that is not offered is quoted back, and an empty
  // one gets its own sentence instead of a pair of empty quotes.
  EXPECT_EQ(model_rows::notice("parakeet-tdt-0.6b-v3"), std::nullopt);
  EXPECT_EQ(
      model_rows::notice("openai_whisper-tiny.en"),
      "\u201Copenai_whisper-tiny.en\u201D is no longer offered. Choose a supported model below. Your saved "
      "choice is unchanged \u2014 use a model below to load it.");
  EXPECT_EQ(model_rows::notice(""),
            "No model is selected. Your saved choice is unchanged \u2014 use a model below to load it.");
  // The picker needs an active card and a model that takes a language. The parakeet card fails the
  // second condition, and the last call, in state use, fails the first.
  EXPECT_FALSE(model_rows::showsLanguagePicker(ModelRowState::active, "parakeet-tdt-0.6b-v3"));
  EXPECT_TRUE(
      model_rows::showsLanguagePicker(ModelRowState::active, "openai_whisper-large-v3-v20240930_turbo"));
  EXPECT_FALSE(
      model_rows::showsLanguagePicker(ModelRowState::use, "openai_whisper-large-v3-v20240930_turbo"));
  // A rating counts from 0 and lights one step more than its number: 0 lights one, 1 lights two
  // and 2 lights all three.
  EXPECT_EQ(model_rows::ratingSteps(0), (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(model_rows::ratingSteps(1), (std::array<bool, 3>{true, true, false}));
  EXPECT_EQ(model_rows::ratingSteps(2), (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(model_rows::memoryLine(MemoryReading::unavailable()), "Quedra memory usage \u00B7 unavailable");
}

// While a card's model loads it says whether it is fetching or loading; a failure shows on
// the card of the model it belongs to, with its reason.
TEST(ModelRowsTest, ProgressAndFailureWords) {
  // The first flag says that the model is loading, the second that its files are here. Without a
  // phase text, missing files mean a download.
  EXPECT_EQ(model_rows::activeLabel(true, false), "Downloading\u2026");
  EXPECT_EQ(model_rows::activeLabel(true, true), "Loading\u2026");
  EXPECT_EQ(model_rows::activeLabel(false, true), "Active");
  // The loader's phase, where it says one.
  EXPECT_EQ(model_rows::activeLabel(true, false, "Downloading Parakeet\u2026 845 MB of 2.4 GB"),
            "Downloading\u2026");
  // The files are missing in this call, which alone would give Downloading. The phase text wins,
  // and its percentage is left out of the label.
  EXPECT_EQ(model_rows::activeLabel(true, false, "Converting Parakeet\u2026 40%"), "Converting\u2026");
  EXPECT_EQ(model_rows::activeLabel(true, false, "Loading model\u2026"), "Loading\u2026");
  // A phase that is neither a download nor a conversion is shown as loading.
  EXPECT_EQ(model_rows::activeLabel(true, false, "Warming up Parakeet\u2026"), "Loading\u2026");

  const std::optional<ModelLoadFailure> failure = ModelLoadFailure{
      "parakeet-tdt-0.6b-v3", "Failed to download parakeet-tdt-0.6b-v3.nemo: Couldn't connect to server"};
  // Another model's card must stay silent about this failure.
  EXPECT_EQ(model_rows::failureLine(failure, "openai_whisper-large-v3-v20240930_turbo", false), std::nullopt);
  EXPECT_EQ(model_rows::failureLine(std::nullopt, "parakeet-tdt-0.6b-v3", false), std::nullopt);

  // The label follows where the failed load began, not where the files are now.
  const std::string whisper = "openai_whisper-tiny";
  struct Case {
    const char* name;
    // Its third value, left out in some rows, says that the load began from files on this
    // computer. Where it is true the label is "Loading failed", even if the files have gone since.
    ModelLoadFailure failure;
    // Files present at the time of display. If the load began without them and they are here now,
    // the failure is out of date and no line is expected.
    bool cachedNow;
    // The label, a line break and the reason. Words that repeat the label are cut: "Download
    // failed: HTTP 404 for config.json" keeps only "HTTP 404 for config.json" as its reason. A
    // reason cut out of a conversion error begins with a capital letter.
    std::optional<std::string> expected;
  } cases[] = {
      {"a failed download",
       {whisper, "Could not reach the hub"},
       false,
       "Download failed\nCould not reach the hub"},
      {"an error that says the label's words itself",
       {whisper, "Download failed: HTTP 404 for config.json"},
       false,
       "Download failed\nHTTP 404 for config.json"},
      {"a conversion killed after a whole download",
       {whisper,
        "Failed to convert openai/whisper-tiny: the converter was stopped by the system, most often for "
        "lack of memory: it needs about 3.8 GB"},
       false,
       "Conversion failed\nThe converter was stopped by the system, most often for lack of memory: it needs "
       "about 3.8 GB"},
      {"a failed download whose model was converted since",
       {whisper, "Could not reach the hub"},
       true,
       std::nullopt},
      {"a failed load of files on this computer",
       {whisper, "The weights file is cut short", true},
       true,
       "Loading failed\nThe weights file is cut short"},
      {"a failed load whose files have gone since",
       {whisper, "The weights file is cut short", true},
       false,
       "Loading failed\nThe weights file is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model_rows::failureLine(c.failure, whisper, c.cachedNow), c.expected);
  }
}

// A model on this computer offers no download; one still to fetch says what it costs.
TEST(ModelRowsTest, SizeLineFollowsWhatIsOnDisk) {
  for (const SupportedModel& entry : SupportedModels::all()) {
    SCOPED_TRACE(entry.id);
    // With the files missing the model's own size text is passed on unchanged.
    EXPECT_EQ(model_rows::sizeLine(entry, false), entry.downloadSize);
    const std::string installed = model_rows::sizeLine(entry, true);
    // These three searches state the rule that an installed model names no size; the last check
    // fixes the exact words, so a new wording has to satisfy both.
    EXPECT_EQ(installed.find("download size"), std::string::npos);
    EXPECT_EQ(installed.find(" MB"), std::string::npos) << installed;
    EXPECT_EQ(installed.find(" GB"), std::string::npos) << installed;
    EXPECT_EQ(installed, "On this computer \u00B7 no download needed");
  }
}

TEST(SettingsCardsTest, ButtonsSwitchesAndMicrophoneSelection) {
  // The count is fixed, so adding or removing a rule has to be repeated here.
  EXPECT_EQ(settings_cards::pasteRules().size(), 7u);
  // Each rule speaks of this desktop: its keys, and no other system's products or keys.
  for (const auto& rule : settings_cards::pasteRules())
    for (const char* foreign : {"\u2318", "Command", "English-only", "Launch"})
      EXPECT_EQ(rule.find(foreign), std::string::npos) << rule;
  // The flag says that a new shortcut is being entered. The prompt then replaces the current
  // shortcut, which is shown otherwise.
  EXPECT_EQ(settings_cards::shortcutButtonTitle(true, Shortcut::defaultShortcut()), "Press shortcut\u2026");
  EXPECT_EQ(settings_cards::shortcutButtonTitle(false, Shortcut::defaultShortcut()), "Ctrl+Alt+Space");
  for (auto phase : {ControllerPhase::loading, ControllerPhase::requesting, ControllerPhase::recording,
                     ControllerPhase::transcribing})
    EXPECT_FALSE(settings_cards::shortcutButtonsEnabled(phase));
  // Of the five phases tried, only idle lets the shortcut be changed.
  EXPECT_TRUE(settings_cards::shortcutButtonsEnabled(ControllerPhase::idle));
  // A start at login that still waits for approval counts as on, so the switch does not jump back
  // after being turned on.
  EXPECT_TRUE(settings_cards::launchAtLoginSwitchOn(LaunchAtLoginState::needsApproval));
  EXPECT_FALSE(settings_cards::launchAtLoginSwitchOn(LaunchAtLoginState::off));

  // Both devices have the same name, so the selection can be told apart only by id.
  const InputDevice a{"a", "Same"}, b{"b", "Same"};
  const auto options = MicrophoneChoice::options({a, b}, MicrophoneChoice::device(b));
  // The list starts with the system default at 0, followed by a at 1 and b at 2.
  EXPECT_EQ(settings_cards::selectedOption(options, MicrophoneChoice::device(b)), 2u);
  EXPECT_EQ(settings_cards::selectedOption(options, MicrophoneChoice::systemDefault()), 0u);
  // A device that is not in the list gives no index; falling back to 0 would claim that the system
  // default was chosen.
  EXPECT_EQ(settings_cards::selectedOption(options, MicrophoneChoice::device({"gone", "Gone"})),
            std::nullopt);
}

}  // namespace
}  // namespace quedra
