/*
 * These tests write generated WAV files, read them back through
 * AudioProcessor::loadFileIncrementally and check the chunks against a whole load of the same
 * file. A producer thread fills the stream, and next() hands the chunks to the test one at a time.
 * Each chunk occupies a slot of the stream's controller until its completionSignal is called, so a
 * test that keeps a chunk unsignalled holds the producer back. The remaining tests cover refused
 * settings, cancelling, and a file that exists but cannot be decoded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/audio/IncrementalFileStream.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileWriter.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The longest chunk the tests allow. It must stay above 16000 samples, or loadFileIncrementally
// refuses it.
constexpr std::int64_t kWindow = 48000;  // three seconds at 16 kHz

// Seconds of 0.8 s tone bursts and 0.5 s pauses, the same on every channel, at `rate`.
fs::path writeSpeechLike(const fs::path& path, double rate, int channels, double seconds) {
  // The fraction of a frame is cut off, and a length of 0 seconds gives a file without any audio
  // frames.
  const auto frames = static_cast<std::size_t>(seconds * rate);
  platform::PcmBuffer buffer({platform::SampleFormat::float32, rate, channels, true}, frames);
  auto samples = buffer.mutableFloatSamples();
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const double t = static_cast<double>(frame) / rate;
    // One cycle is 1.3 s long: at t = 2.0 the remainder is 0.7, inside a burst, and at t = 2.2 it
    // is 0.9, inside a pause.
    const bool burst = std::fmod(t, 1.3) < 0.8;
    const float value = burst ? static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 330 * t)) : 0.0f;
    for (int channel = 0; channel < channels; ++channel) samples[frame * channels + channel] = value;
  }
  // A new buffer has room for its frames but a length of 0, so the length must be set before the
  // buffer is written.
  buffer.setFrameLength(frames);
  platform::AudioFileWriter writer(
      path, {platform::AudioFileType::wav, rate, channels, platform::SampleFormat::float32});
  writer.write(buffer);
  // Callers open the file as soon as they have the path, so it is closed first.
  writer.close();
  return path;
}

// Reads the stream to its end, freeing each slot as soon as its chunk arrives. Without the signal
// the producer would run out of slots, and next() would wait for a chunk that could not come.
std::vector<IncrementalFileChunk> drain(IncrementalFileStream& stream) {
  std::vector<IncrementalFileChunk> chunks;
  while (auto chunk = stream.next()) {
    // Signalled before the move below, which leaves this chunk's members in a moved-from state.
    chunk->completionSignal();
    chunks.push_back(std::move(*chunk));
  }
  return chunks;
}

struct FileCase {
  const char* name;
  double rate;
  int channels;
};

class IncrementalFileStreamFormatTest : public testing::TestWithParam<FileCase> {};

TEST_P(IncrementalFileStreamFormatTest, ChunksJoinWithoutGapAndHoldTheWholeFile) {
  testing_support::TemporaryDirectory folder;
  // At 16 kHz, 14.3 s are 228800 samples. Four chunks of at most 48000 hold only 192000, so at
  // least five are needed, which is the bound asserted below.
  const auto path = writeSpeechLike(folder / "speech.wav", GetParam().rate, GetParam().channels, 14.3);
  const auto whole = AudioProcessor::loadAudioAsFloatArray(path);

  // Two-second reads cut steps through bursts, so chunks are handed out over many passes.
  auto stream = AudioProcessor::loadFileIncrementally(path, ChannelMode::sumChannels(), 2.0, 2, kWindow);
  const auto chunks = drain(stream);
  ASSERT_GE(chunks.size(), 5u);
  std::vector<float> joined;
  for (const auto& chunk : chunks) {
    // An offset counts samples from the start of the file, so it must equal the total length of
    // the chunks before it. If the first chunk had 40000 samples, the second would have to start
    // at 40000.
    EXPECT_EQ(chunk.audioChunk.seekOffsetIndex, static_cast<std::int64_t>(joined.size()))
        << "a gap or an overlap before this chunk";
    EXPECT_LE(chunk.audioChunk.audioSamples.size(), static_cast<std::size_t>(kWindow));
    EXPECT_FALSE(chunk.audioChunk.audioSamples.empty());
    joined.insert(joined.end(), chunk.audioChunk.audioSamples.begin(), chunk.audioChunk.audioSamples.end());
  }
  // Every sample, the end-of-file remainder too, exactly as a whole load gives them.
  ASSERT_EQ(joined.size(), whole.size());
  EXPECT_TRUE(joined == whole) << "the chunks differ from the whole file's samples";
  // Every chunk was signalled in drain, so no slot may still be counted once the stream has ended.
  EXPECT_EQ(stream.controller().activeChunks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, IncrementalFileStreamFormatTest,
                         testing::Values(FileCase{"mono16k", 16000, 1}, FileCase{"stereo44k", 44100, 2},
                                         FileCase{"mono48k", 48000, 1}),
                         [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(IncrementalFileStreamTest, ShortAndEmptyFiles) {
  testing_support::TemporaryDirectory folder;
  const auto shortPath = writeSpeechLike(folder / "short.wav", 16000, 1, 1.7);
  // The whole file is shorter than one 120 s read and, at about 27200 samples, shorter than one
  // window, so it comes out as a single chunk at offset 0.
  auto stream = AudioProcessor::loadFileIncrementally(shortPath, ChannelMode::sumChannels(), 120, 2, kWindow);
  const auto chunks = drain(stream);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].audioChunk.seekOffsetIndex, 0);
  EXPECT_EQ(chunks[0].audioChunk.audioSamples, AudioProcessor::loadAudioAsFloatArray(shortPath));

  const auto emptyPath = writeSpeechLike(folder / "empty.wav", 16000, 1, 0);
  auto empty = AudioProcessor::loadFileIncrementally(emptyPath, ChannelMode::sumChannels(), 120, 2, kWindow);
  // A file without frames ends the stream at the first call, with neither an empty chunk nor an
  // error.
  EXPECT_FALSE(empty.next());
}

// The settings are checked in a fixed order: duration, buffer size, chunk length, and then whether
// the file exists. The missing path in each case shows that a bad setting is reported ahead of the
// file, and the first case, wrong in every respect, reports the duration. The length limit is
// exclusive, so exactly 16000 is refused.
TEST(IncrementalFileStreamTest, InvalidSettingsAndAMissingFileFailAtOnceInOrder) {
  testing_support::TemporaryDirectory folder;
  const auto missing = folder / "missing.wav";
  const auto present = writeSpeechLike(folder / "present.wav", 16000, 1, 0.5);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    fs::path path;
    double duration;
    int buffered;
    std::int64_t length;
    std::string message;
  };
  const std::string duration = "Incremental chunk duration must be greater than 0";
  const std::string buffered = "Incremental chunk buffer size must be greater than 0";
  const std::string length = "Incremental chunk length must be greater than 16000 samples";
  const Case cases[] = {
      {missing, 0, 0, 0, duration},
      {missing, -1, 2, kWindow, duration},
      {missing, nan, 2, kWindow, duration},
      {missing, infinity, 2, kWindow, duration},
      {missing, 1, 0, 0, buffered},
      {missing, 1, 1, 16000, length},
      {missing, 1, 1, kWindow, "Audio file not found at path: " + missing.string()},
  };
  for (const auto& c : cases) {
    try {
      AudioProcessor::loadFileIncrementally(c.path, ChannelMode::sumChannels(), c.duration, c.buffered,
                                            c.length);
      // Reached only if the call returns. The error must come from the call itself, not from a
      // later next().
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const WhisperError& error) {
      EXPECT_EQ(error.code(), WhisperError::Code::loadAudioFailed);
      EXPECT_EQ(error.message(), c.message);
    }
  }
  EXPECT_NO_THROW(AudioProcessor::loadFileIncrementally(present, ChannelMode::sumChannels(), 1, 1, kWindow));
}

// Taking a chunk out with next() does not free its slot; only the completion signal does. With one
// slot, the second chunk can't appear while the first is unsignalled.
TEST(IncrementalFileStreamTest, ABufferedChunkHoldsTheNextBackUntilItIsSignalled) {
  testing_support::TemporaryDirectory folder;
  const auto path = writeSpeechLike(folder / "speech.wav", 16000, 1, 14.3);
  auto stream = AudioProcessor::loadFileIncrementally(path, ChannelMode::sumChannels(), 2.0, 1, kWindow);
  auto first = stream.next();
  ASSERT_TRUE(first);
  std::atomic<bool> gotSecond{false};
  std::optional<IncrementalFileChunk> second;
  std::thread consumer([&] {
    // The thread writes this before it sets the flag, and the test reads it only after the join,
    // so the optional needs no lock.
    second = stream.next();
    gotSecond = true;
  });
  std::this_thread::sleep_for(300ms);
  // A fatal assertion here would return while the consumer is still joinable, and destroying such
  // a thread terminates the program.
  EXPECT_FALSE(gotSecond) << "a second chunk came out while the first still held the only slot";
  EXPECT_EQ(stream.controller().activeChunks(), 1);
  first->completionSignal();
  first->completionSignal();  // a repeated signal frees nothing more
  consumer.join();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->audioChunk.seekOffsetIndex,
            static_cast<std::int64_t>(first->audioChunk.audioSamples.size()));
  // The second chunk has not been signalled, so one slot is still taken.
  EXPECT_EQ(stream.controller().activeChunks(), 1);
}

TEST(IncrementalFileStreamTest, CancellingWakesAProducerWaitingForASlot) {
  testing_support::TemporaryDirectory folder;
  const auto path = writeSpeechLike(folder / "speech.wav", 16000, 1, 14.3);
  // Held in an optional so that the test can choose the moment of destruction and time it.
  std::optional<IncrementalFileStream> stream(
      AudioProcessor::loadFileIncrementally(path, ChannelMode::sumChannels(), 2.0, 1, kWindow));
  ASSERT_TRUE(stream->next());  // never signalled: the producer waits for its next slot
  std::this_thread::sleep_for(100ms);
  stream->cancel();
  // After cancelling, next() reports the end of the stream instead of waiting for another chunk.
  EXPECT_FALSE(stream->next());
  const auto before = std::chrono::steady_clock::now();
  stream.reset();  // joins the producer, which must have woken
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST(IncrementalFileStreamTest, AFileThatCannotBeDecodedEndsTheStreamWithTheError) {
  testing_support::TemporaryDirectory folder;
  const auto path = folder / "noise.wav";
  // The file exists, so the call that opens the stream succeeds, but its 4096 equal bytes have no
  // WAV header.
  testing_support::writeFile(path, std::string(4096, '\x5a'));
  auto stream = AudioProcessor::loadFileIncrementally(path, ChannelMode::sumChannels(), 2.0, 2, kWindow);
  // The decoding error reaches the consumer through next() as the platform's own AudioError, not
  // as a WhisperError. It is thrown once, and the following call finds the stream ended.
  EXPECT_THROW(stream.next(), platform::AudioError);
  EXPECT_FALSE(stream.next());
}

}  // namespace
}  // namespace susurra
