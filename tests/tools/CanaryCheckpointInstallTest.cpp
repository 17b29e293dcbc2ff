// A Canary set got the way the package downloads it: the loopback hub serves only the
// publisher's checkpoint in its hub folder form; the download fetches the folder's files,
// converts them into the model folder in the asked precision, removes them, and the set
// loads; the next download finds it. A precision the
// converter does not make comes from the ready set, which the hub lacks: the hub's error.
#include <gtest/gtest.h>

#include <filesystem>

#include "Rivulet/asr/canary/CanaryModels.hpp"
#include "tests/tools/CheckpointHubTest.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

class CanaryCheckpointInstallTest : public testing::CheckpointHubTest {
 protected:
  CanaryCheckpointInstallTest() : CheckpointHubTest("QUEDRA_SYNTHETIC_CANARY") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CheckpointHubTest::SetUp());
    serve(Repo::canary1bV2);
  }
};

TEST_F(CanaryCheckpointInstallTest, TheDownloadConvertsThePublicCheckpoint) {
  bool reported = false;
  const fs::path set =
      CanaryModels::download(CanaryPrecision::fp16, false, [&](const DownloadProgress&) { reported = true; });
  EXPECT_EQ(set, models() / "canary-1b-v2");
  EXPECT_TRUE(reported);
  EXPECT_TRUE(CanaryModels::modelsExist(set, CanaryPrecision::fp16));
  // Each file of the folder fetched once, and gone: only the set is left.
  expectMadeFromTheCheckpoint(Repo::canary1bV2, "canary-1b-v2");
  const CanaryModels loaded = CanaryModels::load(set, CanaryPrecision::fp16);
  EXPECT_EQ(loaded.tokenizer->piece(64), "<|en|>");

  // The next download finds the set and asks the hub for nothing.
  const std::size_t before = hub.requests().size();
  CanaryModels::download(CanaryPrecision::fp16, false, {});
  EXPECT_EQ(hub.requests().size(), before);
}

TEST_F(CanaryCheckpointInstallTest, APrecisionConversionDoesNotMakeComesFromTheReadySet) {
  EXPECT_ANY_THROW(CanaryModels::download(CanaryPrecision::int4, false, {}));
  EXPECT_EQ(requestsFor("nvidia/"), 0u);
  EXPECT_GT(requestsFor("RivuletLabs/"), 0u);
  EXPECT_FALSE(CanaryModels::modelsExist(models() / "canary-1b-v2", CanaryPrecision::int4));
}

}  // namespace
}  // namespace rivulet
