/*
 * Buffers are passed to AudioProcessor by hand, with no microphone, to check what it keeps of
 * them. processBuffer appends the samples, adds one energy entry and calls the callback if one is
 * set. Purging shortens the samples but leaves the energy entries alone, so the two lengths drift
 * apart. The last test runs appends, reads and purges from two threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/audio/LiveAudioBuffer.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/Mutex.hpp"

namespace susurra {
namespace {

// With a constant value the average, maximum and minimum all equal its magnitude, so the expected
// energies can be read off the argument.
std::vector<float> constant(float value, std::size_t count = 1600) {
  return std::vector<float>(count, value);
}

TEST(LiveAudioBufferTest, EachBufferIsMeasuredAgainstTheQuietestOfTheLastTwenty) {
  AudioProcessor processor;
  processor.processBuffer(constant(0.01f));  // −40 dB, the first: no reference yet
  processor.processBuffer(constant(0.1f));   // −20 dB over a −40 dB reference
  // These 19 buffers and the 0.1 one before them are entries 1 to 20, exactly the twenty that the
  // last buffer is compared with.
  for (int i = 0; i < 19; ++i) processor.processBuffer(constant(0.5f));
  // The −40 dB buffer is 21 entries back now: the quietest of the last 20 is −20 dB.
  processor.processBuffer(constant(0.1f));

  const auto energies = processor.audioEnergy();
  ASSERT_EQ(energies.size(), 22u);
  EXPECT_EQ(energies[0].rel, 0.0f);
  EXPECT_NEAR(energies[0].avg, 0.01f, 1e-6f);
  // A level of −20 dB lies halfway between the −40 dB reference and full scale: (−20 + 40) / 40 =
  // 0.5.
  EXPECT_NEAR(energies[1].rel, 0.5f, 1e-4f);
  EXPECT_NEAR(energies[1].max, 0.1f, 1e-6f);
  EXPECT_NEAR(energies[1].min, 0.1f, 1e-6f);
  // The last buffer is as loud as its reference, entry 1, so its relative energy is 0. Had entry 0
  // still counted, it would be 0.5 again.
  EXPECT_NEAR(energies[21].rel, 0.0f, 1e-4f);
  EXPECT_EQ(processor.relativeEnergy().size(), 22u);
  EXPECT_NEAR(processor.relativeEnergy()[1], 0.5f, 1e-4f);
  EXPECT_EQ(processor.audioSampleCount(), 22u * 1600u);
}

TEST(LiveAudioBufferTest, SuppressedInputIsRecordedAsSilenceAndHandedOnAsSuch) {
  AudioProcessor processor;
  std::vector<float> handed;
  processor.setAudioBufferCallback([&](const std::vector<float>& samples) { handed = samples; });
  processor.setInputSuppressed(true);
  EXPECT_TRUE(processor.isInputSuppressed());
  auto samples = constant(0.7f, 800);
  // The samples are changed in place, so this has to run before processBuffer for the silence to
  // be recorded, measured and handed on.
  processor.suppressInputIfNeeded(samples);
  processor.processBuffer(samples);
  EXPECT_EQ(processor.audioSamples(), constant(0.0f, 800));
  EXPECT_EQ(handed, constant(0.0f, 800));
  EXPECT_EQ(processor.audioEnergy().back(), (AudioEnergy{0, 0, 0, 0}));

  processor.setInputSuppressed(false);
  samples = constant(0.7f, 800);
  processor.suppressInputIfNeeded(samples);
  EXPECT_EQ(samples, constant(0.7f, 800));
}

TEST(LiveAudioBufferTest, PurgeKeepsTheNewestSamplesAndEveryEnergy) {
  AudioProcessor processor;
  std::vector<float> ramp(3000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 3000.0f;
  processor.processBuffer(ramp);
  // The argument is the number of samples to keep. 5000 exceeds the 3000 present and drops
  // nothing, while zero and negative counts empty the buffer.
  processor.purgeAudioSamples(5000);
  EXPECT_EQ(processor.audioSamples(), ramp);
  processor.purgeAudioSamples(1000);
  EXPECT_EQ(processor.audioSamples(), std::vector<float>(ramp.end() - 1000, ramp.end()));
  processor.purgeAudioSamples(0);
  EXPECT_TRUE(processor.audioSamples().empty());
  processor.processBuffer(ramp);
  processor.purgeAudioSamples(-7);
  EXPECT_TRUE(processor.audioSamples().empty());
  // One entry for each processBuffer call, although all samples are gone.
  EXPECT_EQ(processor.audioEnergy().size(), 2u);
}

TEST(LiveAudioBufferTest, TheProgressLineComesEveryWindowOfBuffers) {
  std::vector<std::string> lines;
  platform::Mutex mutex;
  tallow::Logging::updateLogLevel(tallow::Logging::LogLevel::debug);
  tallow::Logging::updateCallback([&](const std::string& line) {
    platform::MutexLock locked(mutex);
    lines.push_back(line);
  });
  AudioProcessor processor;
  processor.setMinBufferLength(100);
  processor.setRelativeEnergyWindow(3);
  // With a window of 3, lines come after buffers 3 and 6, at 300 and 600 samples. The seventh
  // writes none.
  for (int i = 0; i < 7; ++i) processor.processBuffer(constant(0.25f, 100));
  // Zero and negative settings are raised to 1 instead of dividing by zero.
  processor.setMinBufferLength(0);
  processor.setRelativeEnergyWindow(-4);
  EXPECT_EQ(processor.minBufferLength(), 1);
  EXPECT_EQ(processor.relativeEnergyWindow(), 1);
  // With both settings at 1 this buffer is reported at once: 700 + 5 = 705 samples.
  processor.processBuffer(constant(0.0f, 5));
  // The logging callback is global and refers to local variables of this test, so it is removed
  // before the first fatal assertion could leave the function.
  tallow::Logging::updateCallback(nullptr);
  tallow::Logging::updateLogLevel(tallow::Logging::LogLevel::none);

  std::vector<std::string> progress;
  // Logging may carry other lines too, so only the progress lines are counted.
  for (const auto& line : lines) {
    if (line.find("Current audio size: ") != std::string::npos) progress.push_back(line);
  }
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_NE(progress[0].find("Current audio size: 300 samples, most recent buffer: 100 samples, most recent "
                             "energy: (0.0, 0.25, 0.25, 0.25)"),
            std::string::npos)
      << progress[0];
  EXPECT_NE(progress[1].find("Current audio size: 600 samples"), std::string::npos);
  EXPECT_NE(progress[2].find("Current audio size: 705 samples"), std::string::npos);
}

TEST(LiveAudioBufferTest, AppendsFromTheCaptureThreadAreSafeAgainstReadsAndPurges) {
  AudioProcessor processor;
  std::atomic<bool> done{false};
  std::thread capture([&] {
    for (int i = 0; i < 2000; ++i) processor.processBuffer(constant(0.1f, 160));
    done = true;
  });
  do {
    const auto samples = processor.audioSamples();
    // A copy must hold only whole, finished samples, even if an append or a purge runs at the same
    // moment.
    for (float sample : samples) ASSERT_EQ(sample, 0.1f);
    processor.purgeAudioSamples(320);
    processor.relativeEnergy();
  } while (!done);
  capture.join();
  EXPECT_EQ(processor.audioEnergy().size(), 2000u);
  // The capture thread may have appended after the last purge in the loop, so one more is needed
  // to get exactly 320 samples.
  processor.purgeAudioSamples(320);
  EXPECT_EQ(processor.audioSamples(), constant(0.1f, 320));
}

}  // namespace
}  // namespace susurra
