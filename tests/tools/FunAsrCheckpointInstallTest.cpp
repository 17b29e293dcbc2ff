// The FunASR families' downloads through their publishers' checkpoints: the loopback hub
// serves only the synthetic checkpoint folders the fixture wrote, each file under the
// publisher's repository; the families' downloads fetch each file once, convert them into the
// family's folder, remove them, and the models load and run on read speech. The ready sets
// are never asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/asr/paraformer/ParaformerManager.hpp"
#include "Rivulet/asr/sensevoice/SenseVoiceManager.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/vad/fsmn/FsmnVadManager.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"
#include "tests/tools/ReadSpeech.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

class FunAsrCheckpointInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
    const char* checkpoints = std::getenv("QUEDRA_FUNASR_CHECKPOINTS");
    ASSERT_NE(checkpoints, nullptr) << "the checkpoint fixture sets QUEDRA_FUNASR_CHECKPOINTS";
    source = checkpoints;
    environment.set("REGISTRY_URL", hub.baseUrl())
        .set("MODEL_REGISTRY_URL", std::nullopt)
        .set("HF_TOKEN", std::nullopt)
        .set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
        .set("XDG_DATA_HOME", (folder.path() / "data").string())
        .set("HOME", (folder.path() / "home").string());
    previousSleeper = RetryPolicy::setSleeper([](std::chrono::nanoseconds, std::stop_token) {});
  }
  void TearDown() override { RetryPolicy::setSleeper(std::move(previousSleeper)); }

  // Serves each file of `repo`'s checkpoint folder from the fixture's folder of that name.
  PublicCheckpoint serve(Repo repo) {
    const std::vector<PublicCheckpoint> checkpoints = PublicCheckpoint::of(repo);
    EXPECT_EQ(checkpoints.size(), 1u);
    const PublicCheckpoint& checkpoint = checkpoints.front();
    for (const std::string& file : checkpoint.fetched())
      hub.addFile(checkpoint.repository, file,
                  testing_support::readFile(source / fs::path(checkpoint.repository).filename() / file));
    return checkpoints.front();
  }
  // Each file fetched once, no ready set asked for, only the family's folder left.
  void expectMadeFromTheCheckpoint(const PublicCheckpoint& checkpoint, const std::string& family) {
    for (const std::string& file : checkpoint.fetched())
      EXPECT_EQ(hub.fileRequests(checkpoint.repository, file).size(), 1u) << file;
    for (const auto& request : hub.requests())
      EXPECT_EQ(request.path.find("RivuletLabs/"), std::string::npos) << request.path;
    EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{family});
  }
  fs::path models() const { return folder.path() / "data" / "Rivulet" / "Models"; }

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  RetryPolicy::Sleeper previousSleeper;
  fs::path source;
  const std::vector<float> speech = testing::readSpeech();
};

TEST_F(FunAsrCheckpointInstallTest, TheFsmnDetectorIsMadeFromItsCheckpoint) {
  const PublicCheckpoint checkpoint = serve(Repo::fsmnVad);
  FsmnVadManager detector = FsmnVadManager::load();
  expectMadeFromTheCheckpoint(checkpoint, "fsmn-vad");
  EXPECT_FALSE(detector.detect(speech).empty());
}

TEST_F(FunAsrCheckpointInstallTest, ParaformerIsMadeFromItsCheckpoint) {
  const PublicCheckpoint checkpoint = serve(Repo::paraformerLargeZh);
  const ParaformerManager recognizer = ParaformerManager::load(ParaformerPrecision::int8);
  expectMadeFromTheCheckpoint(checkpoint, "paraformer-large-zh");
  EXPECT_FALSE(recognizer.transcribe(speech).empty());
  // Both precisions came with it: the other one asks the hub for nothing.
  hub.clearRequests();
  ParaformerManager::load(ParaformerPrecision::fp16);
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(FunAsrCheckpointInstallTest, SenseVoiceIsMadeFromItsCheckpoint) {
  const PublicCheckpoint checkpoint = serve(Repo::senseVoiceSmall);
  const SenseVoiceManager recognizer = SenseVoiceManager::load(SenseVoiceEncoderPrecision::fp32);
  expectMadeFromTheCheckpoint(checkpoint, "sensevoice-small");
  EXPECT_FALSE(recognizer.transcribe(speech).empty());
  hub.clearRequests();
  SenseVoiceManager::load(SenseVoiceEncoderPrecision::int8);
  EXPECT_TRUE(hub.requests().empty());
}

}  // namespace
}  // namespace rivulet
