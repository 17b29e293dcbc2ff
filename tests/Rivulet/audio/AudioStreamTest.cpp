/*
 * Checks how a stream cuts written samples into overlapping, time-stamped chunks. Samples enter
 * through write, and finished chunks leave either through a bound callback or by polling, which
 * takes them from the same buffer. The tests cover derived sizes, the startup and chunking
 * strategies, time stamps with gaps and overlaps, callback behaviour and conversion of platform
 * buffers. Most feed consecutive numbers, so the first and last value of a chunk show which
 * stretch of input it holds.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Rivulet/audio/AudioStream.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace rivulet {
namespace {

using Chunking = AudioStreamChunkingStrategy;
using Startup = AudioStreamStartupStrategy;

struct Delivered {
  std::size_t size;
  double start;
  float first;
  float last;
};

// Binds a callback that records every chunk.
std::vector<Delivered>& record(AudioStream& stream, std::vector<Delivered>& into) {
  // The callback keeps a reference to the vector, so the vector must stay alive until the stream
  // is unbound or writes no more. front() and back() need a chunk with at least one sample.
  stream.bind([&into](std::vector<float> chunk, double start) {
    into.push_back({chunk.size(), start, chunk.front(), chunk.back()});
  });
  return into;
}

// Counting starts at 1 by default, which leaves 0 to mark inserted silence. Input sample n,
// counted from zero, holds n + 1.
std::vector<float> counting(std::size_t count, float from = 1) {
  std::vector<float> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = from + static_cast<float>(i);
  return values;
}

// At 16 kHz this means chunks of 16000 samples, a skip of 4000 and an overlap of 12000 kept
// between chunks.
AudioStream::Settings quarterSkip(Startup startup, Chunking chunking = Chunking::useFixedSkip) {
  return {.chunkDuration = 1.0,
          .chunkSkip = 0.25,
          .streamStartTime = 10.0,
          .chunkingStrategy = chunking,
          .startupStrategy = startup,
          .sampleRate = 16000};
}

TEST(AudioStreamTest, DerivesSizesAndRejectsBadSettings) {
  const AudioStream plain({.chunkDuration = 1.0, .sampleRate = 16000});
  EXPECT_EQ(plain.chunkSize(), 16000);
  EXPECT_EQ(plain.skipSize(), 16000);
  EXPECT_EQ(plain.overlapSize(), 0);
  // The default capacity fits one chunk plus one skip: 16000 + 16000 here, 16000 + 4000 = 20000
  // with the quarter skip.
  EXPECT_EQ(plain.bufferCapacity(), 32000);
  EXPECT_DOUBLE_EQ(AudioStream(quarterSkip(Startup::startSilent)).chunkOverlap(), 0.75);

  using Code = AudioStreamError::Code;
  // The skip must be above zero and no longer than the chunk, a chunk needs at least one sample,
  // and the buffer must hold a whole chunk. The last entry breaks two rules and shows that the
  // skip is reported first.
  const std::pair<AudioStream::Settings, Code> cases[] = {
      {{.chunkDuration = 1.0, .chunkSkip = 1.5}, Code::invalidChunkSkip},
      {{.chunkDuration = 1.0, .chunkSkip = 0.0}, Code::invalidChunkSkip},
      {{.chunkDuration = 0.4 / 16000}, Code::invalidChunkDuration},
      {{.chunkDuration = 1.0, .bufferCapacitySeconds = 0.9}, Code::bufferTooSmall},
      {{.chunkDuration = 1.0, .chunkSkip = 2.0, .bufferCapacitySeconds = 0.5}, Code::invalidChunkSkip},
  };
  for (const auto& [settings, code] : cases) {
    try {
      AudioStream stream(settings);
      // Records the failure without leaving the test, so the remaining settings are still tried.
      ADD_FAILURE() << "accepted a bad setting";
    } catch (const AudioStreamError& error) {
      EXPECT_EQ(error.code(), code);
    }
  }
}

TEST(AudioStreamTest, StartupStrategiesShapeTheFirstChunks) {
  {  // Silent start: the first chunk after one skip, led by the silent overlap.
    AudioStream stream(quarterSkip(Startup::startSilent));
    std::vector<Delivered> chunks;
    record(stream, chunks);
    // The overlap of 12000 zeros is in place from the start, so 3999 samples make 15999, one short
    // of a chunk. The next sample completes it, and its start is 10 - 12000 / 16000 = 9.25, before
    // the stream began.
    stream.write(counting(3999));
    EXPECT_TRUE(chunks.empty());
    stream.write(counting(1, 4000));
    stream.write(counting(4000, 4001));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].size, 16000u);
    EXPECT_EQ(chunks[0].first, 0.0f);
    EXPECT_EQ(chunks[0].last, 4000.0f);
    EXPECT_DOUBLE_EQ(chunks[0].start, 9.25);
    EXPECT_DOUBLE_EQ(chunks[1].start, 9.5);
    EXPECT_EQ(chunks[1].last, 8000.0f);
  }
  {  // Ramp-up: growing chunks from the stream's start, then one skip apart.
    AudioStream stream(quarterSkip(Startup::rampUpChunkSize));
    std::vector<Delivered> chunks;
    record(stream, chunks);
    // Each write adds one skip. The chunks grow from 4000 to 16000 samples while the start stays
    // at 10.0, and the fifth write is the first to move it.
    for (int i = 0; i < 5; ++i) stream.write(counting(4000, 1 + 4000.0f * i));
    ASSERT_EQ(chunks.size(), 5u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(chunks[i].size, 4000u * (i + 1));
      EXPECT_DOUBLE_EQ(chunks[i].start, 10.0);
    }
    EXPECT_EQ(chunks[4].size, 16000u);
    EXPECT_DOUBLE_EQ(chunks[4].start, 10.25);
  }
  {  // Full chunk first; an oversized write keeps only the newest capacity of samples.
    AudioStream stream(quarterSkip(Startup::waitForFullChunk));
    EXPECT_EQ(stream.bufferCapacity(), 20000);
    std::vector<Delivered> chunks;
    record(stream, chunks);
    // 24000 samples into room for 20000 drop the first 4000, so the first chunk holds 4001 to
    // 20000 and starts at 10 + 4000 / 16000 = 10.25. Dropped samples still count towards the time.
    stream.write(counting(24000));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_DOUBLE_EQ(chunks[0].start, 10.25);
    EXPECT_EQ(chunks[0].first, 4001.0f);
    EXPECT_DOUBLE_EQ(chunks[1].start, 10.5);
    // Without a callback the next chunk stays in the buffer, where it can be polled.
    stream.unbind();
    stream.write(counting(4000, 24001));
    const auto next = stream.readChunkIfAvailable();
    ASSERT_TRUE(next);  // 12000 were left buffered; 4000 more complete a chunk
    EXPECT_DOUBLE_EQ(next->chunkStartTime, 10.75);
    EXPECT_EQ(next->samples.back(), 28000.0f);
  }
}

TEST(AudioStreamTest, MostRecentChunksEndAtTheNewestSample) {
  AudioStream stream(quarterSkip(Startup::waitForFullChunk, Chunking::useMostRecent));
  // The chunk is the newest 16000 samples, 24001 to 40000, so it starts at 10 + 24000 / 16000 =
  // 11.5. Older samples are skipped and not delivered later.
  stream.write(counting(40000));
  const auto chunk = stream.readChunkIfAvailable();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->samples.front(), 24001.0f);
  EXPECT_EQ(chunk->samples.back(), 40000.0f);
  EXPECT_DOUBLE_EQ(chunk->chunkStartTime, 11.5);
  EXPECT_FALSE(stream.hasNewChunk());  // the overlap of 12000 remains
  stream.write(counting(4000, 40001));
  EXPECT_DOUBLE_EQ(stream.readChunkIfAvailable()->chunkStartTime, 11.75);
}

TEST(AudioStreamTest, TimeStampsInsertSilenceOrOverwrite) {
  AudioStream stream({.chunkDuration = 0.5, .streamStartTime = 0, .sampleRate = 16000});
  stream.write(counting(0), 99.0);  // empty: ignored, whatever its stamp
  // A stamp gives the time at which its block ends: 1600 samples stamped 0.1 fill positions 0 to
  // 1599.
  stream.write(counting(1600), 0.1);
  stream.write(counting(1600, 1601), 0.2);   // contiguous
  // The block ends at 0.4, position 6400, and so begins at 4800. The buffer ended at 3200, and the
  // gap up to 4799 becomes silence.
  stream.write(counting(1600, 10001), 0.4);  // 0.1 s late: 1600 zeros first
  // This block ends where the buffer already ends, so it replaces positions 4800 to 6399 and the
  // length stays the same.
  stream.write(counting(1600, 20001), 0.4);  // stamped with its own start: overwrites the last block
  stream.write(counting(1600, 30001), 0.5);
  const auto chunk = stream.readChunkIfAvailable();
  ASSERT_TRUE(chunk);
  ASSERT_EQ(chunk->samples.size(), 8000u);
  EXPECT_EQ(chunk->samples[3199], 3200.0f);
  EXPECT_EQ(chunk->samples[3200], 0.0f);
  EXPECT_EQ(chunk->samples[4799], 0.0f);
  EXPECT_EQ(chunk->samples[4800], 20001.0f);
  EXPECT_EQ(chunk->samples[6400], 30001.0f);
  EXPECT_DOUBLE_EQ(chunk->chunkStartTime, 0.0);
}

TEST(AudioStreamTest, CallbacksCanUnbindFailAndRunDetached) {
  AudioStream stream({.chunkDuration = 0.1, .sampleRate = 16000});
  int calls = 0;
  stream.bind([&](std::vector<float>, double) {
    ++calls;
    // Unbinding from inside the callback must work while write is still delivering. The second
    // chunk then stays buffered for the poll below.
    stream.unbind();  // delivery stops after this chunk
  });
  stream.write(counting(3200));  // two chunks
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(stream.readChunkIfAvailable());
  stream.write(counting(1600));
  // The result of the function comes back wrapped in an optional. This is the third chunk of 0.1
  // s, so it starts at 0.2.
  EXPECT_EQ(stream.withChunkIfAvailable(
                [](std::vector<float>& samples, double start) { return samples.size() + start; }),
            1600 + 0.2);
  // No chunk is left, so the optional is empty; the test looks at that and not at the returned 0.
  EXPECT_FALSE(stream.withChunkIfAvailable([](std::vector<float>&, double) { return 0; }));

  stream.bind([](std::vector<float>, double) { throw std::runtime_error("consumer failed"); });
  // An exception from the callback passes through write to the writer, and the chunk it was given
  // is not offered again.
  EXPECT_THROW(stream.write(counting(1600)), std::runtime_error);
  EXPECT_FALSE(stream.hasNewChunk());  // the chunk was consumed

  // Detached callbacks may run on other threads, so the list needs a lock.
  std::mutex mutex;
  std::condition_variable done;
  std::vector<double> starts;
  stream.bindDetached([&](std::vector<float>, double start) {
    std::lock_guard lock(mutex);
    starts.push_back(start);
    done.notify_all();
  });
  stream.write(counting(3200));
  std::unique_lock lock(mutex);
  // The predicate also covers deliveries made before the wait begins. Both must be done before the
  // test ends, because the callback refers to these local variables.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(5), [&] { return starts.size() == 2; }));
  // Detached chunks may arrive in either order, so the starts are sorted before they are compared.
  std::sort(starts.begin(), starts.end());
  EXPECT_NEAR(starts[0], 0.4, 1e-9);
  EXPECT_NEAR(starts[1], 0.5, 1e-9);
}

TEST(AudioStreamTest, ConvertsPlatformBuffers) {
  AudioStream stream({.chunkDuration = 0.5, .sampleRate = 16000});
  // 24000 stereo frames at 48 kHz last half a second and convert to 8000 samples, exactly one
  // chunk; one sample fewer would leave nothing to read.
  stream.write(testing_support::toneBuffer(440, 48000, 2, 24000));
  const auto chunk = stream.readChunkIfAvailable();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->samples.size(), 8000u);
  const auto expected = testing_support::tone(440, 16000, 8000);
  EXPECT_NEAR(chunk->samples[4000], 0.75f * expected[4000], 3e-3);
}

}  // namespace
}  // namespace rivulet
