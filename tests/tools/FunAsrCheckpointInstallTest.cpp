// The FunASR families' downloads through their publishers' checkpoints: the loopback hub
// serves only the synthetic checkpoint folders the fixture wrote, each file under the
// publisher's repository; the families' downloads fetch each file once, convert them into the
// family's folder, remove them, and the models load and run on read speech. The ready sets
// are never asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/asr/paraformer/ParaformerManager.hpp"
#include "Rivulet/asr/sensevoice/SenseVoiceManager.hpp"
#include "Rivulet/vad/fsmn/FsmnVadManager.hpp"
#include "tests/tools/CheckpointHubTest.hpp"
#include "tests/tools/ReadSpeech.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

class FunAsrCheckpointInstallTest : public testing::CheckpointHubTest {
 protected:
  FunAsrCheckpointInstallTest() : CheckpointHubTest("QUEDRA_FUNASR_CHECKPOINTS") {}

  const std::vector<float> speech = testing::readSpeech();
};

TEST_F(FunAsrCheckpointInstallTest, TheFsmnDetectorIsMadeFromItsCheckpoint) {
  serve(Repo::fsmnVad);
  FsmnVadManager detector = FsmnVadManager::load();
  expectMadeFromTheCheckpoint(Repo::fsmnVad, "fsmn-vad");
  EXPECT_FALSE(detector.detect(speech).empty());
}

TEST_F(FunAsrCheckpointInstallTest, ParaformerIsMadeFromItsCheckpoint) {
  serve(Repo::paraformerLargeZh);
  const ParaformerManager recognizer = ParaformerManager::load(ParaformerPrecision::int8);
  expectMadeFromTheCheckpoint(Repo::paraformerLargeZh, "paraformer-large-zh");
  EXPECT_FALSE(recognizer.transcribe(speech).empty());
  // Both precisions came with it: the other one asks the hub for nothing.
  hub.clearRequests();
  ParaformerManager::load(ParaformerPrecision::fp16);
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(FunAsrCheckpointInstallTest, SenseVoiceIsMadeFromItsCheckpoint) {
  serve(Repo::senseVoiceSmall);
  const SenseVoiceManager recognizer = SenseVoiceManager::load(SenseVoiceEncoderPrecision::fp32);
  expectMadeFromTheCheckpoint(Repo::senseVoiceSmall, "sensevoice-small");
  EXPECT_FALSE(recognizer.transcribe(speech).empty());
  hub.clearRequests();
  SenseVoiceManager::load(SenseVoiceEncoderPrecision::int8);
  EXPECT_TRUE(hub.requests().empty());
}

}  // namespace
}  // namespace rivulet
