// The streaming recognizers' download: the loopback hub serves only the publishers' streaming
// checkpoints, loading a chunk size with no set fetches its checkpoint, converts it into the
// folder the recognizer loads, removes it and streams; the hub's ready sets are not asked
// for. The next load asks the hub for nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

class StreamingCheckpointInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
    const char* checkpoints = std::getenv("QUEDRA_STREAMING_CHECKPOINTS");
    ASSERT_NE(checkpoints, nullptr) << "the checkpoint fixture sets QUEDRA_STREAMING_CHECKPOINTS";
    // One checkpoint serves every chunk size of its family.
    for (const Repo repo : {Repo::parakeetEou160, Repo::nemotronStreaming1120}) {
      const PublicCheckpoint checkpoint = PublicCheckpoint::of(repo).at(0);
      hub.addFile(checkpoint.repository, checkpoint.file,
                  testing_support::readFile(fs::path(checkpoints) / checkpoint.file));
    }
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
  static std::vector<float> tone(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = 0.3f * static_cast<float>(std::sin(0.05 * i));
    return samples;
  }

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  RetryPolicy::Sleeper previousSleeper;
};

TEST_F(StreamingCheckpointInstallTest, EachRecognizerConvertsItsChunkSizeFromThePublishersCheckpoint) {
  const struct {
    const char* name;
    std::function<void()> loadAndStream;
    fs::path set;
    const char* checkpoint;
  } cases[] = {
      {"end of utterance, 320 ms",
       [&] {
         StreamingEouAsrManager recognizer(platform::ModelConfiguration{}, StreamingChunkSize::ms320);
         recognizer.loadModels();
         recognizer.appendAudio(platform::PcmBuffer::monoFloat(tone(16000), 16000));
         recognizer.processBufferedAudio();
         recognizer.finish();
         EXPECT_EQ(recognizer.processedChunks(), 4);  // 240 ms, then 320 ms windows
       },
       models() / "parakeet-eou-streaming" / "parakeet-eou-streaming" / "320ms", "parakeet_realtime_eou"},
      {"English, 1120 ms",
       [&] {
         StreamingNemotronAsrManager recognizer(platform::ModelConfiguration{}, NemotronChunkSize::ms1120);
         recognizer.loadModels();
         EXPECT_EQ(recognizer.config().chunkMs, 1120);
         recognizer.appendAudio(platform::PcmBuffer::monoFloat(tone(32000), 16000));
         recognizer.finish();
         EXPECT_EQ(recognizer.processedChunks(), 2);  // 1040 ms, then 1120 ms chunks
       },
       models() / "nemotron-streaming" / "1120ms", "nemotron-speech-streaming"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::size_t fetched = requestsFor(row.checkpoint);
    row.loadAndStream();
    EXPECT_GT(requestsFor(row.checkpoint), fetched);
    EXPECT_TRUE(fs::is_directory(row.set));
    EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);
    // The checkpoint has served and is gone; only the converted set is beside it.
    EXPECT_EQ(testing_support::entryNames(row.set.parent_path()),
              std::vector<std::string>{row.set.filename().string()});
    const std::size_t before = hub.requests().size();
    row.loadAndStream();
    EXPECT_EQ(hub.requests().size(), before);
  }
}

}  // namespace
}  // namespace rivulet
