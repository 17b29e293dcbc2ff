// The streaming recognizers' download: the loopback hub serves only the publishers' streaming
// checkpoints, loading a chunk size with no set fetches its checkpoint, converts it into the
// folder the recognizer loads, removes it and streams; the hub's ready sets are not asked
// for. The next load asks the hub for nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "tests/tools/CheckpointHubTest.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

class StreamingCheckpointInstallTest : public testing::CheckpointHubTest {
 protected:
  StreamingCheckpointInstallTest() : CheckpointHubTest("QUEDRA_STREAMING_CHECKPOINTS") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CheckpointHubTest::SetUp());
    // One checkpoint serves every chunk size of its family.
    serve(Repo::parakeetEou160);
    serve(Repo::nemotronStreaming1120);
  }
  static std::vector<float> tone(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = 0.3f * static_cast<float>(std::sin(0.05 * i));
    return samples;
  }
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
