// The speaker families' downloads through their publishers' checkpoints: the loopback hub
// serves only the synthetic checkpoints the fixture wrote (the diarization pipeline as its
// repository's files, the CAM++ state dict), the downloads fetch and convert them into the
// families' folders, remove them, and the models load and run. A gated checkpoint the user
// may not fetch is no checkpoint: the install reports nothing made and leaves nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/diarization/campplus/CampPlusEmbedder.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/online/DiarizerModels.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

class SpeakerCheckpointInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
    const char* checkpoints = std::getenv("QUEDRA_SPEAKER_CHECKPOINTS");
    ASSERT_NE(checkpoints, nullptr) << "the checkpoint fixture sets QUEDRA_SPEAKER_CHECKPOINTS";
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

  // Serves `repo`'s checkpoint: each file of a folder checkpoint from the fixture's folder of
  // the repository's name, or the single file.
  void serve(Repo repo) {
    for (const PublicCheckpoint& checkpoint : PublicCheckpoint::of(repo)) {
      const fs::path folder =
          checkpoint.file.empty() ? source / fs::path(checkpoint.repository).filename() : source;
      for (const std::string& file : checkpoint.fetched())
        hub.addFile(checkpoint.repository, file, testing_support::readFile(folder / file));
    }
  }
  fs::path models() const { return folder.path() / "data" / "Rivulet" / "Models"; }
  std::size_t requestsFor(const std::string& text) const {
    std::size_t count = 0;
    for (const auto& request : hub.requests()) count += request.path.find(text) != std::string::npos;
    return count;
  }

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  RetryPolicy::Sleeper previousSleeper;
  fs::path source;
};

TEST_F(SpeakerCheckpointInstallTest, TheDiarizersAreMadeFromThePipelineCheckpoint) {
  serve(Repo::diarizer);
  platform::ModelConfiguration cpu;
  cpu.computeUnits = platform::ComputeUnits::cpuOnly;
  const OfflineDiarizerModels offline = OfflineDiarizerModels::load(models(), cpu);
  EXPECT_EQ(offline.pldaPsi.size(), 128u);
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{"speaker-diarization"});
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);
  const PublicCheckpoint checkpoint = PublicCheckpoint::of(Repo::diarizer).front();
  for (const std::string& file : checkpoint.fetched())
    EXPECT_EQ(hub.fileRequests(checkpoint.repository, file).size(), 1u) << file;

  // The online diarizer's models came with them: its download asks the hub for nothing.
  hub.clearRequests();
  const DiarizerModels online = DiarizerModels::download(models() / "speaker-diarization", cpu);
  EXPECT_NE(online.embeddingModel, nullptr);
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(SpeakerCheckpointInstallTest, TheCampPlusEmbedderIsMadeFromItsCheckpoint) {
  serve(Repo::campPlus);
  CampPlusEmbedder embedder(CampPlusModels::downloadAndLoad());
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{"campplus"});
  std::vector<float> tone(16000);
  for (std::size_t k = 0; k < tone.size(); ++k) tone[k] = 0.3f * std::sin(0.05f * static_cast<float>(k));
  const std::vector<float> embedding = embedder.embed(tone);
  ASSERT_EQ(embedding.size(), 192u);
  EXPECT_NEAR(CampPlusEmbedder::cosine(embedding, embedding), 1.0f, 1e-4f);
}

TEST_F(SpeakerCheckpointInstallTest, AGatedCheckpointTheUserMayNotFetchInstallsNothing) {
  serve(Repo::diarizer);
  for (const int status : {401, 403}) {
    SCOPED_TRACE(status);
    hub.addFileFault("pyannote/speaker-diarization-community-1", "embedding/pytorch_model.bin",
                     testing_support::HttpFault::statusCode(status));
    EXPECT_FALSE(CheckpointInstaller::install(Repo::diarizer, models(), DownloadConfig::defaults(), {}));
    EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace rivulet
