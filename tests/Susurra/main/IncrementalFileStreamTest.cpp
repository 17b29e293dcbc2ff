/*
 * Reads a generated tone file through the incremental stream and checks the chunks against the
 * same file loaded whole. A caller pulls chunks with next() until it returns nullopt and signals
 * each one when done with it. Bad settings and a missing file are reported on construction, and a
 * stop request makes a later next() throw.
 */
#include <gtest/gtest.h>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/main/IncrementalFileStream.hpp"
#include "Susurra/vad/EnergyVAD.hpp"
#include "platform/core/CancellationError.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace susurra {
namespace {

// The chunks of a streamed file join without gap or overlap into the whole file's samples,
// none longer than the window, at the offsets where they begin.
TEST(IncrementalFileStreamTest, ChunksCoverTheWholeFileInOrder) {
  testing_support::TemporaryDirectory folder;
  const auto path = folder / "tone.wav";
  // 112123 samples: the extra 123 make sure a short tail is not dropped. With at most 32000 per
  // chunk, at least 4 chunks are needed, as 3 would hold just 96000.
  testing_support::writeToneFile(path, platform::AudioFileType::wav, 16000, 1, 16000 * 7 + 123);
  const auto whole = AudioProcessor::loadAudioAsFloatArray(path);

  IncrementalFileStream stream(path, ChannelMode::sumChannels(), 1.5, 2, 16000 * 2,
                               std::make_shared<EnergyVAD>());
  std::vector<float> joined;
  std::int64_t expectedOffset = 0;
  int chunks = 0;
  while (auto chunk = stream.next()) {
    ++chunks;
    // The expected offset is the sum of the chunk sizes so far, so a gap or an overlap shows up at
    // the first chunk after it.
    EXPECT_EQ(chunk->audioChunk.seekOffsetIndex, expectedOffset);
    EXPECT_LE(chunk->audioChunk.audioSamples.size(), 32000u);
    joined.insert(joined.end(), chunk->audioChunk.audioSamples.begin(), chunk->audioChunk.audioSamples.end());
    expectedOffset += static_cast<std::int64_t>(chunk->audioChunk.audioSamples.size());
    chunk->completionSignal();
  }
  EXPECT_GE(chunks, 4);
  ASSERT_EQ(joined.size(), whole.size());
  EXPECT_EQ(joined, whole);
}

TEST(IncrementalFileStreamTest, RejectsBadSettingsAndStopsWhenCancelled) {
  testing_support::TemporaryDirectory folder;
  const auto path = folder / "tone.wav";
  testing_support::writeToneFile(path, platform::AudioFileType::wav, 16000, 1, 48000);
  // Constructs a stream and drops it without calling next(), so an error seen below comes from the
  // constructor.
  auto open = [&](double duration, int buffered, const std::filesystem::path& file) {
    IncrementalFileStream stream(file, ChannelMode::sumChannels(), duration, buffered, 16000, nullptr);
  };
  EXPECT_THROW(open(0, 2, path), WhisperError);
  EXPECT_THROW(open(std::numeric_limits<double>::infinity(), 2, path), WhisperError);
  EXPECT_THROW(open(1, 0, path), WhisperError);
  EXPECT_THROW(open(1, 2, folder / "missing.wav"), WhisperError);

  std::stop_source stop;
  IncrementalFileStream stream(path, ChannelMode::sumChannels(), 1, 2, 16000, nullptr, stop.get_token());
  // The first chunk proves the stream works. Most of the 48000 samples are still to come, so the
  // next call must throw and not pass the stop off as a normal end.
  ASSERT_TRUE(stream.next());
  stop.request_stop();
  EXPECT_THROW(stream.next(), platform::CancellationError);
}

}  // namespace
}  // namespace susurra
