// "--live-preview-bench" as a user runs it: the built executable on a plan of sessions
// over WAV files, with a tiny coded model set in the models folder its user sees.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/modes/FileDigest.hpp"
#include "Quedra/modes/LivePreviewBenchRunner.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "tests/Quedra/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::ChildProcess;
using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;

// A fixture that gives each test its own home folder, holding the model set and a tmp folder, and
// a separate folder for WAV files. A test writes its audio with wav(), names it in a plan written
// by plan(), and passes the plan's path to run(), which starts the real executable against that
// home.
class LivePreviewBenchProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set.write(testing::childModelsFolder(home.path()), testing_support::parakeet::Precision::int8);
    std::filesystem::create_directories(home / "tmp");
  }

  // The arguments hold only what follows the mode flag, which is put in front here. TMPDIR points
  // into the home folder so that a test can look through what the child left behind.
  std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--live-preview-bench");
    return testing::startQuedra(home.path(), arguments, {{"TMPDIR", (home / "tmp").string()}});
  }
  std::string plan(const Json& json) {
    // Each call takes a new number (plan1.json, plan2.json). The usage test builds its whole case
    // list before it starts the first child, so a fixed name would leave every case reading the
    // last plan written.
    const auto path = home / ("plan" + std::to_string(++plans) + ".json");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a child can open it.
    std::ofstream(path) << json.dump();
    return path.string();
  }
  std::string wav(const std::string& name, std::initializer_list<std::int64_t> tokens, std::int64_t frames) {
    CodedAudio speech(set);
    speech.silence(3).say(tokens);
    std::vector<float> samples = speech.samples();
    // A frame is 1280 samples, 0.08 s at 16 kHz, so 12 frames make 15360 samples or 0.96 s. The
    // resize pads with silence, or cuts speech that runs longer than the frames asked for.
    samples.resize(static_cast<std::size_t>(frames * 1280), 0.0f);
    const auto bytes = rivulet::AudioWAV::data(samples, 16000, false);
    std::ofstream(audio / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return (audio / name).string();
  }

  // U+2581 is the SentencePiece mark for the start of a word, so tokens 101 and 102 decode to two
  // words with a space between them.
  const AudioCodedModelSet set{{{101, "\u2581hello", 2, 0.9f}, {102, "\u2581world", 1, 0.8f}}};
  testing_support::TemporaryDirectory home;
  testing_support::TemporaryDirectory audio;
  int plans = 0;
};

// Status 2 stands for a missing plan or an unknown config. The last case has a known config but a
// session without files, and ends with status 1 instead.
TEST_F(LivePreviewBenchProcessTest, UsageAndConfigErrorsEndWithStatusTwoBeforeAnyModelLoads) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
    int status;
  };
  // The session list is empty, so the config is what such a plan is refused for.
  const auto withConfig = [&](const std::string& config) {
    return std::vector<std::string>{plan({{"config", config}, {"sessions", Json::array()}})};
  };
  for (const Case& c : std::vector<Case>{
           {{}, "Usage: Quedra --live-preview-bench <plan.json>\n", 2},
           {withConfig("Default"), "Unknown config Default\n", 2},
           {withConfig("1.5, 4, 1"), "Unknown config 1.5, 4, 1\n", 2},
           {withConfig("1,2,3,4"), "Unknown config 1,2,3,4\n", 2},
           {{plan({{"config", "short"},
                   {"sessions", {{{"name", "a"}, {"group", "g"}, {"files", Json::array()}}}}})},
            "FAIL: ",
            1},
       }) {
    auto child = run(c.arguments);
    EXPECT_EQ(child->wait(60s), c.status) << c.error;
    // rfind with position 0 can match only at the start, which makes this a prefix test: the rest
    // of a "FAIL: " message stays free.
    EXPECT_EQ(child->standardError().rfind(c.error, 0), 0u) << child->standardError();
    EXPECT_EQ(child->standardOutput(), "");
  }
}

// One run covers a session of two files, one whose file does not exist and a private one. The
// missing file must neither change the exit status nor keep the session after it from running.
TEST_F(LivePreviewBenchProcessTest, EverySessionGetsItsRecordAndNoReplayFileRemains) {
  const auto first = wav("first.wav", {101, 102}, 12);
  const auto second = wav("second.wav", {101}, 25);
  Json sessions = Json::array();
  sessions.push_back({{"name", "both"}, {"group", "g"}, {"files", {first, second}}, {"preview", true}});
  sessions.push_back(
      {{"name", "missing"}, {"group", "g"}, {"files", {(audio / "none.wav").string()}}, {"preview", false}});
  sessions.push_back(
      {{"name", "quiet"}, {"group", "h"}, {"files", {first}}, {"preview", true}, {"isPrivate", true}});
  auto child = run({plan({{"config", "1.5,,4,1"}, {"sessions", sessions}})});
  ASSERT_EQ(child->wait(120s), 0) << child->standardError();

  std::vector<Json> records;
  std::istringstream lines(child->standardOutput());
  // Standard output is one JSON object per line, in the order of the sessions. Parsing throws on
  // any other text, so a stray print fails the test.
  for (std::string line; std::getline(lines, line);) records.push_back(Json::parse(line));
  ASSERT_EQ(records.size(), 3u) << child->standardOutput();

  const Json& both = records[0];
  EXPECT_EQ(both["name"], "both");
  EXPECT_EQ(both["config"], "1.5,,4,1");
  // The record counts 0.5 s on top of the two files: 0.96 + 0.5 + 2.0 = 3.46 s.
  EXPECT_NEAR(both["audioSeconds"].get<double>(), 0.96 + 0.5 + 2.0, 0.01);
  EXPECT_EQ(both["delivered"], "hello world hello");
  EXPECT_EQ(both["deliveredSha256"], sha256Hex("hello world hello"));
  EXPECT_EQ(both["deliveredWords"], 3);
  // Normalized and pasted after the transcript: words without numbers paste as they were.
  EXPECT_EQ(both["pastedSha256"], sha256Hex("hello world hello"));
  EXPECT_GE(both["stopToPastedMs"].get<double>(), both["stopToTextMs"].get<double>());
  EXPECT_TRUE(both.contains("lastPreview") && both.contains("words") && both.contains("previewWordError"));
  EXPECT_EQ(both["wordLags"].size(), both["words"].size());
  EXPECT_GE(both["cpuSamples"].size(), 2u);
  EXPECT_FALSE(both.contains("error"));

  // A failed session still gets a record with its usual fields at zero or empty, plus the error,
  // and without a delivered text.
  const Json& missing = records[1];
  EXPECT_TRUE(missing.contains("error"));
  EXPECT_EQ(missing["audioSeconds"], 0);
  EXPECT_EQ(missing["deliveredSha256"], "");
  EXPECT_TRUE(missing["wordLags"].empty());
  EXPECT_FALSE(missing.contains("delivered"));

  // A private session keeps its digest, scores and lags but leaves out the fields that would show
  // what was said. The digest still lets the delivered text be checked.
  const Json& quiet = records[2];
  EXPECT_EQ(quiet["deliveredSha256"], sha256Hex("hello world"));
  EXPECT_TRUE(quiet.contains("previewWordError") && quiet.contains("wordLags"));
  EXPECT_FALSE(quiet.contains("delivered") || quiet.contains("lastPreview") || quiet.contains("words"));
  EXPECT_TRUE(quiet["cpuSamples"].empty()) << "a replay under a second takes no sample";

  for (const auto& entry : std::filesystem::directory_iterator(home / "tmp"))
    EXPECT_NE(entry.path().filename().string().rfind("quedra-bench-", 0), 0u) << entry.path();
}

// A CaptureError is recorded by the name of its code, while another exception is recorded by its
// own message.
TEST(LivePreviewBenchConfigTest, ErrorRecordsNameCaptureErrorsByTheirCase) {
  using Code = CaptureError::Code;
  for (const auto& [code, name] :
       {std::pair{Code::deviceUnavailable, "deviceUnavailable"},
        std::pair{Code::couldNotStart, "couldNotStart"}, std::pair{Code::interrupted, "interrupted"},
        std::pair{Code::unsupportedFormat, "unsupportedFormat"}})
    EXPECT_EQ(LivePreviewBench::recordedError(CaptureError(code)), name);
  EXPECT_EQ(LivePreviewBench::recordedError(std::runtime_error("No such file or directory")),
            "No such file or directory");
}

TEST(LivePreviewBenchConfigTest, ConfigTextsChooseTheirWindows) {
  EXPECT_EQ(LivePreviewBench::chooseConfig("default"), rivulet::SlidingWindowAsrConfig::defaultConfig());
  const auto numeric = LivePreviewBench::chooseConfig("1.5,,4,1");
  // Stops here when no config came back, since the lines below dereference it.
  ASSERT_TRUE(numeric);
  EXPECT_EQ(numeric->chunkSeconds, 1.5);
  // The empty second field of the four-field form makes the hypothesis chunk take the chunk
  // length, 1.5. A filled second field, as in "1,2,3,4", is refused.
  EXPECT_EQ(numeric->hypothesisChunkSeconds, 1.5);
  EXPECT_EQ(numeric->leftContextSeconds, 4.0);
  EXPECT_EQ(numeric->rightContextSeconds, 1.0);
  EXPECT_EQ(LivePreviewBench::chooseConfig("short"), numeric);
  // The three-field form is chunk, left and right. A sign, a point without digits on one side and
  // an exponent are all accepted, and so is a negative value: -.5 comes back as -0.5. Choosing a
  // config checks how the text is written, not whether the window makes sense.
  const auto signed_ = LivePreviewBench::chooseConfig("+2.,-.5,1e1");
  ASSERT_TRUE(signed_);
  EXPECT_EQ(signed_->chunkSeconds, 2.0);
  EXPECT_EQ(signed_->leftContextSeconds, -0.5);
  EXPECT_EQ(signed_->rightContextSeconds, 10.0);
  // Only decimal numbers count: words the C library would also read are not numbers here.
  for (const char* text : {"Default", "1.5, 4, 1", "1,2,3,4", "1,2", "1,2,x3", "inf,1,2", "1,nan,2",
                           "0x1p3,1,2", "1,2,infinity", ".,1,2", "1e,1,2", "1,2,1e999", "1,2,3 "})
    EXPECT_FALSE(LivePreviewBench::chooseConfig(text)) << text;
}

}  // namespace
}  // namespace quedra
