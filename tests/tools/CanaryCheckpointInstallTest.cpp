// A Canary set got the way the package downloads it: the loopback hub serves only the
// publisher's checkpoint; the download fetches it, converts it into the model folder in the
// asked precision, removes it, and the set loads; the next download finds it. A precision the
// converter does not make comes from the ready set, which the hub lacks: the hub's error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Rivulet/asr/canary/CanaryModels.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

class CanaryCheckpointInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
    const char* checkpoint = std::getenv("QUEDRA_SYNTHETIC_CANARY");
    ASSERT_NE(checkpoint, nullptr) << "the checkpoint fixture sets QUEDRA_SYNTHETIC_CANARY";
    hub.addFile("nvidia/canary-1b-v2", "canary-1b-v2.nemo", testing_support::readFile(checkpoint));
    environment.set("REGISTRY_URL", hub.baseUrl())
        .set("MODEL_REGISTRY_URL", std::nullopt)
        .set("HF_TOKEN", std::nullopt)
        .set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
        .set("XDG_DATA_HOME", (folder.path() / "data").string())
        .set("HOME", (folder.path() / "home").string());
    previousSleeper = RetryPolicy::setSleeper([](std::chrono::nanoseconds, std::stop_token) {});
  }
  void TearDown() override { RetryPolicy::setSleeper(std::move(previousSleeper)); }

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
};

TEST_F(CanaryCheckpointInstallTest, TheDownloadConvertsThePublicCheckpoint) {
  bool reported = false;
  const fs::path set =
      CanaryModels::download(CanaryPrecision::fp16, false, [&](const DownloadProgress&) { reported = true; });
  EXPECT_EQ(set, models() / "canary-1b-v2");
  EXPECT_TRUE(reported);
  EXPECT_TRUE(CanaryModels::modelsExist(set, CanaryPrecision::fp16));
  EXPECT_EQ(testing_support::entryNames(models()),
            std::vector<std::string>{"canary-1b-v2"});  // checkpoint gone
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);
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
