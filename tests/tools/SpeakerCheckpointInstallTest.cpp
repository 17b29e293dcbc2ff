// The speaker families' downloads through their publishers' checkpoints: the loopback hub
// serves only the synthetic checkpoints the fixture wrote (the diarization pipeline as its
// repository's files, the CAM++ state dict), the downloads fetch and convert them into the
// families' folders, remove them, and the models load and run. A gated checkpoint the user
// may not fetch is no checkpoint: the install reports nothing made and leaves nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/diarization/campplus/CampPlusEmbedder.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/online/DiarizerModels.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "tests/tools/CheckpointHubTest.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

class SpeakerCheckpointInstallTest : public testing::CheckpointHubTest {
 protected:
  SpeakerCheckpointInstallTest() : CheckpointHubTest("QUEDRA_SPEAKER_CHECKPOINTS") {}
};

TEST_F(SpeakerCheckpointInstallTest, TheDiarizersAreMadeFromThePipelineCheckpoint) {
  serve(Repo::diarizer);
  platform::ModelConfiguration cpu;
  cpu.computeUnits = platform::ComputeUnits::cpuOnly;
  const OfflineDiarizerModels offline = OfflineDiarizerModels::load(models(), cpu);
  EXPECT_EQ(offline.pldaPsi.size(), 128u);
  expectMadeFromTheCheckpoint(Repo::diarizer, "speaker-diarization");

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
