// `quedra --capture-probe` against a sound-server daemon of its own: the levels it reports for
// a tone, and that no take's file stays in the temporary folder, whether the probe passes or
// fails.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/Quedra/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;

class CaptureProbeProcessTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing::ChildProcess> probe(const std::vector<std::string>& arguments) {
    std::filesystem::create_directories(temporary);
    // The child reaches no sound server but the one it is handed: this test's daemon.
    auto environment = daemon.clientVariables();
    environment.emplace("TMPDIR", temporary.string());
    return testing::startQuedra(home.path(), arguments, std::move(environment));
  }
  // The takes' files left in the temporary folder.
  std::vector<std::string> leftFiles() const {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
      if (entry.path().filename().string().rfind("quedra-probe-", 0) == 0) left.push_back(entry.path());
    return left;
  }

  testing_support::PulseDaemon daemon;
  testing_support::TemporaryDirectory home;
  std::filesystem::path temporary = home / "tmp";
};

TEST_F(CaptureProbeProcessTest, ATonesPeakIsReportedBesideItsAverageAndNoTakeIsLeft) {
  testing_support::PipeSource microphone(daemon, "mic", "Test Microphone", {});
  auto child = probe({"--capture-probe", "mic"});
  // The source reads as fast as it is fed: a tenth of a second at a time while the probe runs.
  while (child->isRunning()) {
    microphone.feed(testing_support::sinePcm(microphone.format(), 0.1, 440, 0.5));
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(child->wait(120s), 0) << child->standardError();
  const std::string out = child->standardOutput();
  const std::regex run(R"(run \d: .*average (-?[0-9.]+) dBFS, peak (-?[0-9.]+) dBFS, (\d+) frames)");
  int runs = 0;
  for (std::sregex_iterator it(out.begin(), out.end(), run), end; it != end; ++it, ++runs) {
    const double average = std::stod((*it)[1]), peak = std::stod((*it)[2]);
    // A 0.5 tone peaks at -6.02 dB; its mean power is 3 dB below.
    EXPECT_NEAR(peak, -6.02, 0.5) << it->str();
    EXPECT_GE(peak, average) << it->str();
  }
  EXPECT_EQ(runs, 3) << out;
  EXPECT_TRUE(leftFiles().empty());
}

// The default source, looked up after the warm-up, and audio that begins only once each take's
// recording is connected, as from a source an output feeds: every take still records from its
// first buffer on, rather than ending with nothing or with only the converter's tail at its stop.
TEST_F(CaptureProbeProcessTest, TheDefaultSourceWhoseAudioBeginsAfterTheStartFillsEveryTake) {
  testing_support::PipeSource microphone(daemon, "mic", "Test Microphone", {});
  daemon.pactl({"set-default-source", "mic"});
  auto child = probe({"--capture-probe", "--warm-up"});
  while (child->isRunning()) {
    if (daemon.pactl({"list", "short", "source-outputs"}).empty()) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    microphone.feed(testing_support::sinePcm(microphone.format(), 0.1, 440, 0.5));
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(child->wait(120s), 0) << child->standardError();
  const std::string out = child->standardOutput();
  EXPECT_NE(out.find("warm-up: device lookup"), std::string::npos) << out;
  const std::regex run(R"(run \d: .*peak (-?[0-9.]+) dBFS, (\d+) frames)");
  int runs = 0;
  for (std::sregex_iterator it(out.begin(), out.end(), run), end; it != end; ++it, ++runs) {
    EXPECT_NEAR(std::stod((*it)[1]), -6.02, 0.5) << it->str();
    // More than a tenth of a second at 16 kHz: audio flowed through the take, not just the
    // few hundred frames the converter still held when it stopped.
    EXPECT_GT(std::stol((*it)[2]), 1600) << it->str();
  }
  EXPECT_EQ(runs, 3) << out;
  EXPECT_TRUE(leftFiles().empty());
}

TEST_F(CaptureProbeProcessTest, AFailedProbeLeavesNoTakeBehind) {
  auto child = probe({"--capture-probe", "no-such-microphone"});
  EXPECT_EQ(child->wait(120s), 1);
  EXPECT_NE(child->standardError().find("FAIL: run 1 could not start"), std::string::npos)
      << child->standardError();
  EXPECT_TRUE(leftFiles().empty());
}

}  // namespace
}  // namespace quedra
