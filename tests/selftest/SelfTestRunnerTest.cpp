// The self-test's runner and its parts: one FAIL line and status 1 at the first failure
// (also when delivery is broken), the teardown newest first, the guard noticing a written
// file, and the command line's audio files and preview options.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Quedra/delivery/DeliveryDependencies.hpp"
#include "Quedra/selftest/AudioPathMode.hpp"
#include "Quedra/selftest/CheckGroup.hpp"
#include "Quedra/selftest/PreviewRender.hpp"
#include "Quedra/selftest/SelfTestRunner.hpp"
#include "Quedra/selftest/doubles/ScriptedEngine.hpp"
#include "Quedra/selftest/doubles/TestPasteboard.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/selftest/harness/UserStateGuard.hpp"
#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "Quedra/stores/VocabularyEntry.hpp"
#include "Quedra/stores/VocabularyRuleTable.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/core/Uuid.hpp"
#include "tests/selftest/TestShell.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra::selftest {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// What a test breaks on purpose, through the run's doubles.
struct Fault {
  std::function<void(DeliveryDependencies&)> delivery{};
  std::function<void(TestController&)> controller{};
};

Outcome runGroups(const std::vector<CheckGroup>& groups, Fault fault = {}) {
  std::ostringstream out, err;
  SelfTestRun run(out);
  run.adjustDelivery = std::move(fault.delivery);
  run.adjustController = std::move(fault.controller);
  run.application = QUEDRA_EXECUTABLE;
  run.shell = &testShell();
  const int status = SelfTestRunner::runGroups(groups, run, err);
  return {status, out.str(), err.str()};
}

std::vector<CheckGroup> named(std::initializer_list<std::string_view> names) {
  std::vector<CheckGroup> groups;
  for (auto name : names) groups.push_back(*findCheckGroup(name));
  return groups;
}

TEST(SelfTestRunnerTest, DeliveryThatSendsNoPasteKeyFailsTheRunWithOneLine) {
  const auto passed = runGroups(named({"delivery"}));
  ASSERT_EQ(passed.status, 0) << passed.err;

  // Delivery that believes it pasted but sends no key.
  const auto broken = runGroups(named({"delivery", "shortcuts"}), {[](DeliveryDependencies& dependencies) {
                                  dependencies.eventPoster = [](const KeyboardEvent&, std::int32_t) {};
                                }});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err.rfind("FAIL: Exactly the paste keys Ctrl+V must go to the target", 0), 0u)
      << broken.err;
  EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1);
  EXPECT_EQ(broken.out.find("PASS: delivery"), std::string::npos);
  EXPECT_EQ(broken.out.find("PASS: shortcut"), std::string::npos) << "no group runs after a failure";
}

// Home's try-it deliveries run with Quedra in front: one that finds a paste target there
// would paste into Quedra, and one that misses Quedra in front shows the usual copy status
// where the user is looking at the transcript already.
TEST(SelfTestRunnerTest, HomeTryItFailsOnADeliveryThatMisjudgesQuedraInFront) {
  const struct {
    const char* fault;
    std::function<void(DeliveryDependencies&)> adjust;
    std::string failure;
  } cases[] = {
      {"a paste target in Quedra's own window",
       [](DeliveryDependencies& d) {
         d.targetResolver = [] { return std::optional(standardInputTarget()); };
       },
       "FAIL: Quedra never pastes into itself\n"},
      {"Quedra in front not seen",
       [](DeliveryDependencies& d) { d.quedraIsFrontmost = [] { return false; }; },
       "FAIL: With Quedra in front the status reads as success, got 'Copied \u00B7 Ctrl+V to paste \u00B7 "},
  };
  for (const auto& row : cases) {
    const auto broken = runGroups(named({"home-page"}), {row.adjust});
    EXPECT_EQ(broken.status, 1) << row.fault;
    EXPECT_EQ(broken.err.rfind(row.failure, 0), 0u) << row.fault << ": " << broken.err;
    EXPECT_EQ(broken.out.find("PASS: Home try-it area"), std::string::npos) << row.fault;
  }
}

// Two checks of each group of the self-test, each handed a double that breaks the behaviour
// it checks: the check must fail the run with its own message and print no line for it.
// The Home check gives the controller the state it shows itself: a model the user keeps on
// this computer, loaded by nobody, must not change what it finds.
TEST(SelfTestRunnerTest, HomeCheckPassesWithAModelOnThisComputer) {
  testing_support::TemporaryDirectory data;
  testing_support::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", data.path().string());
  const testing_support::parakeet::AudioCodedModelSet set{{{101, "\u2581hello", 2, 0.9f}}};
  set.write(rivulet::AsrModels::defaultCacheDirectory(rivulet::AsrModelVersion::v3));
  ASSERT_TRUE(LocalSpeech::isCached(ParakeetConfiguration::kModelID));

  const auto outcome = runGroups(named({"home-page"}));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("PASS: Home page on screen"), std::string::npos) << outcome.out;
}

TEST(SelfTestRunnerTest, EachGroupsChecksFailWhenTheirBehaviourIsBroken) {
  const auto dropKeys = [](DeliveryDependencies& d) {
    d.eventPoster = [](const KeyboardEvent&, std::int32_t) {};
  };
  const auto noTarget = [](DeliveryDependencies& d) {
    d.targetResolver = [] { return std::optional<PasteTarget>(); };
  };
  const auto refusingClipboard = [](DeliveryDependencies& d) {
    auto refusing = std::make_shared<TestPasteboard>();
    refusing->fails = true;
    d.pasteboard = refusing;
  };
  // A capture that records from the system default whatever device it is asked for.
  const auto deviceIgnored = [](TestController& c) {
    c->services().captureStarter = [inner = c->services().captureStarter](const std::optional<std::string>&,
                                                                          const std::filesystem::path& file,
                                                                          auto onFailure) {
      return inner(std::nullopt, file, std::move(onFailure));
    };
  };
  // An engine that says something else than what the check scripts.
  const auto otherEngine = [](TestController& c) {
    c->engine = std::make_shared<ScriptedEngine>("something else");
  };
  // A launch that puts the default model in place of the saved one.
  const auto savedModelIgnored = [](TestController& c) { c->model.set("parakeet-tdt-0.6b-v3"); };
  // A window test that counts a window beside every display as seen.
  const auto alwaysSeen = [](TestController& c) { c->services().memoryWindowChecker = [] { return true; }; };
  const struct {
    const char* group;  // of the self-test, and the check in it
    const char* check;
    Fault fault;
    const char* failure;  // the start of its FAIL line
    const char* line;     // the PASS line it must not print
  } cases[] = {
      {"delivery and Paste Last",
       "delivery",
       {dropKeys},
       "FAIL: Exactly the paste keys Ctrl+V must go to the target",
       "PASS: delivery to input surfaces"},
      {"delivery and Paste Last",
       "paste-last",
       {noTarget},
       "FAIL: Paste Last must paste with automatic paste off",
       "PASS: Paste Last recovers"},
      {"capture and models",
       "recording-lifecycle",
       {nullptr, deviceIgnored},
       "FAIL: A chosen microphone must be started by its unique id",
       "PASS: capture lifecycle"},
      {"capture and models",
       "model-lineup",
       {nullptr, savedModelIgnored},
       "FAIL: A supported saved selection is preserved across restart",
       "PASS: selection lifecycle"},
      {"History and Stats",
       "history-recording",
       {nullptr, otherEngine},
       "FAIL: The entry holds the final text, got 'something else'",
       "PASS: History recording"},
      {"History and Stats",
       "stats-recording",
       {nullptr, otherEngine},
       "FAIL: Stats words equal the History entry's count, got 2",
       "PASS: Stats recording"},
      {"normalization and vocabulary",
       "normalization",
       {refusingClipboard},
       "FAIL: The shared stage normalizes a successful transcription before delivery",
       "PASS: normalization stage"},
      {"normalization and vocabulary",
       "vocabulary",
       {refusingClipboard},
       "FAIL: A saved Vocabulary rule applies through the completion path",
       "PASS: saved rules reach the completed text"},
      {"windows and the application's shell",
       "home-page",
       {[](DeliveryDependencies& d) { d.quedraIsFrontmost = [] { return false; }; }},
       "FAIL: With Quedra in front the status reads as success",
       "PASS: Home try-it area"},
      {"windows and the application's shell",
       "models-page",
       {nullptr, alwaysSeen},
       "FAIL: A window outside every display reads as not visible, so memory sampling is not due",
       "PASS: Models page memory"},
  };
  for (const auto& c : cases) {
    const auto broken = runGroups(named({c.check}), c.fault);
    EXPECT_EQ(broken.status, 1) << c.group << ", " << c.check;
    EXPECT_EQ(broken.err.rfind(c.failure, 0), 0u) << c.group << ", " << c.check << ": " << broken.err;
    EXPECT_EQ(broken.out.find(c.line), std::string::npos) << c.group << ", " << c.check;
  }
}

// Every check starts from the settings and vocabulary rules the run began with: the model
// lineup check stores a legacy model and clears the rules, and the checks after it must see
// neither, as they do when they run alone.
TEST(SelfTestRunnerTest, ACheckSeesTheRunsStateWhicheverChecksRanBefore) {
  auto& defaults = platform::UserDefaults::standard();
  VocabularyEntry rule{platform::Uuid::random(), "an tropic", "Anthropic"};
  defaults.setData(VocabularyStore::kDefaultsKey, VocabularyEntry::encodeList({rule}));
  const auto before = defaults.dictionaryRepresentation();
  static platform::DefaultsDictionary* seen = nullptr;
  static std::int64_t* rules = nullptr;
  platform::DefaultsDictionary settings;
  std::int64_t ruleCount = -1;
  seen = &settings;
  rules = &ruleCount;
  const CheckGroup looks{"looks", [](SelfTestRun& run) {
                           *seen = platform::UserDefaults::standard().dictionaryRepresentation();
                           *rules = VocabularyRuleTable::shared()->ruleCount();
                           run.pass("looked");
                         }};
  for (const auto* earlier : {"model-lineup", "evaluation-records", "vocabulary"}) {
    const auto outcome = runGroups({*findCheckGroup(earlier), looks});
    ASSERT_EQ(outcome.status, 0) << earlier << ": " << outcome.err;
    EXPECT_EQ(settings, before) << "after " << earlier;
    EXPECT_EQ(ruleCount, 1) << "after " << earlier;
  }
  EXPECT_EQ(defaults.dictionaryRepresentation(), before);

  // The checks that show models read as they do alone.
  const auto alone = runGroups(named({"models-page"}));
  const auto after = runGroups(named({"model-lineup", "models-page"}));
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_TRUE(after.out.ends_with(alone.out)) << after.out;
  defaults.remove(VocabularyStore::kDefaultsKey);
}

TEST(SelfTestRunnerTest, TeardownRunsNewestFirstAfterAFailure) {
  static std::vector<std::string>* order;
  std::vector<std::string> seen;
  order = &seen;
  const std::vector<CheckGroup> groups = {
      {"adds",
       [](SelfTestRun& run) {
         run.teardown.add([] { order->push_back("A"); });
         run.teardown.add([&run] {
           order->push_back("B");
           run.teardown.add([] { order->push_back("B's own"); });
         });
         run.teardown.add([] { throw std::runtime_error("a clean-up that fails"); });
         run.teardown.add([] { order->push_back("C"); });
       }},
      {"fails", [](SelfTestRun&) { expect(false, "first\nsecond"); }},
      {"never", [](SelfTestRun&) { order->push_back("ran after the failure"); }},
  };
  const auto outcome = runGroups(groups);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "FAIL: first\\nsecond\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"C", "B", "B's own", "A"}));
}

TEST(SelfTestRunnerTest, GuardNoticesAFileWrittenCreatedOrRemoved) {
  testing_support::TemporaryDirectory folder;
  std::ofstream(folder / "kept") << "same";
  std::ofstream(folder / "rewritten") << "before";
  std::ofstream(folder / "removed") << "gone soon";
  const auto guard =
      UserStateGuard::watch({folder / "kept", folder / "rewritten", folder / "created", folder / "removed"});
  std::ostringstream unchanged;
  guard.compare(unchanged);
  const auto lines = unchanged.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);

  struct Change {
    const char* file;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Change changes[] = {
      {"rewritten", [](const auto& path) { std::ofstream(path) << "after!"; }},
      {"created", [](const auto& path) { std::ofstream(path) << ""; }},
      {"removed", [](const auto& path) { std::filesystem::remove(path); }},
  };
  for (const auto& change : changes) {
    testing_support::TemporaryDirectory scratch;
    std::ofstream(scratch / "rewritten") << "before";
    std::ofstream(scratch / "removed") << "gone soon";
    const auto watched = UserStateGuard::watch({scratch / change.file});
    change.make(scratch / change.file);
    std::ostringstream out;
    EXPECT_THROW(watched.compare(out), SelfTestFailure) << change.file;
  }
}

TEST(AudioPathModeTest, ReadsAudioFilesModelAndPreviewOptions) {
  using Request = AudioPathMode::Request;
  const std::string model = AudioPathMode::kDefaultModel;
  const struct {
    std::vector<std::string> arguments;
    Request expected;
  } cases[] = {
      {{"quedra", "--self-test"}, {}},
      {{"quedra", "--self-test", "a.wav"}, {std::nullopt, {"a.wav"}, model}},
      {{"quedra", "--self-test", "x.wav", "m", "y.wav"}, {std::nullopt, {"x.wav", "y.wav"}, "m"}},
      // An option at the end names no file: it is neither rendered nor transcribed.
      {{"quedra", "--self-test", "--render-waveform"}, {}},
      {{"quedra", "--self-test", "a.wav", "--render-waveform"}, {std::nullopt, {"a.wav"}, model}},
      {{"quedra", "--self-test", "--render-waveform", "w.png", "--render-memory", "m.png"},
       {std::pair<std::string, std::string>{"--render-waveform", "w.png"}, {}, model}},
      {{"quedra", "--self-test", "--render-waveform", "--render-memory", "m.png"},
       {std::pair<std::string, std::string>{"--render-memory", "m.png"}, {}, model}},
  };
  for (const auto& c : cases) {
    const auto parsed = AudioPathMode::parse(c.arguments);
    EXPECT_EQ(parsed.render, c.expected.render) << c.arguments.back();
    EXPECT_EQ(parsed.audioFiles, c.expected.audioFiles) << c.arguments.back();
    EXPECT_EQ(parsed.model, c.expected.model) << c.arguments.back();
  }
}

TEST(PreviewRenderTest, EachOptionWritesAPngAndSaysSo) {
  testing_support::TemporaryDirectory folder;
  const std::pair<const char*, const char*> options[] = {
      {"--render-waveform", "PASS: waveform preview rendered\n"},
      {"--render-memory", "PASS: memory display preview rendered\n"},
      {"--render-model-selection", "PASS: model selection preview rendered\n"}};
  for (const auto& [option, line] : options) {
    std::ostringstream out;
    SelfTestRun run(out);
    const auto png = folder / (std::string(option + 2) + ".png");
    renderPreview(option, png.string(), run);
    EXPECT_EQ(out.str(), line);
    std::ifstream written(png, std::ios::binary);
    std::string magic(8, '\0');
    written.read(magic.data(), 8);
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n") << option;
  }
  std::ostringstream out;
  SelfTestRun run(out);
  EXPECT_THROW(renderPreview("--render-waveform", (folder / "missing" / "w.png").string(), run),
               SelfTestFailure);
  EXPECT_TRUE(out.str().empty()) << "no PASS line for a preview that was not written";
}

// Each group alone, for diagnosis: a failure names the group it came from.
class CheckGroupTest : public ::testing::TestWithParam<std::string_view> {};

TEST_P(CheckGroupTest, PassesOnItsOwn) {
  const auto outcome = runGroups({*findCheckGroup(GetParam())});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("PASS: "), std::string::npos);
}

std::vector<std::string_view> groupNames() {
  std::vector<std::string_view> names;
  for (const auto& group : checkGroups()) names.push_back(group.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryGroup, CheckGroupTest, ::testing::ValuesIn(groupNames()), [](const auto& info) {
  std::string name(info.param);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
}  // namespace quedra::selftest
