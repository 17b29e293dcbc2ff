// Live capture from a private sound server whose microphones the tests feed themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Susurra/audio/AudioProcessor.hpp"
#include "platform/audio/pulse/PulseError.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"
#include "tests/support/pulse/WaitUntil.hpp"

namespace susurra {
namespace {

using namespace std::chrono_literals;
using testing_support::PipeFormat;
using testing_support::PipeSource;
using testing_support::PulseDaemon;
using testing_support::waitUntil;

// Already float samples at 16 kHz on one channel, the form the processor records in, so tests can
// compare what was recorded with what was fed for exact equality.
const PipeFormat kMono16k{"float32le", 16000, 1};

// Interleaved float32 PCM bytes of the given samples.
std::string floatPcm(const std::vector<float>& samples) {
  // Copies the floats in the host's byte order, which is what "float32le" means on a little-endian
  // machine.
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
}

// Climbs in steps of 1/2000 and starts over after 1000 samples, so from 0 the values run up to
// 0.4995. Neighbouring samples differ, which makes a lost, repeated or shifted one show up in a
// comparison.
std::vector<float> ramp(std::size_t count, float from = 0) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = from + static_cast<float>(i % 1000) / 2000.0f;
  return samples;
}

// Captured audio arrives some time after it was fed, so the count is polled for up to ten seconds.
// More samples than asked for also satisfy it; tests that need an exact length compare the samples
// afterwards.
bool holds(const AudioProcessor& processor, std::size_t count) {
  return waitUntil([&] { return processor.audioSampleCount() >= count; }, 10s);
}

TEST(AudioProcessorLiveTest, AtSixteenKilohertzChannelZeroIsRecordedSampleForSample) {
  // Declaration order matters: locals are destroyed in reverse, so the processor goes first, then
  // the microphone, and the server they use goes last.
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Desk Microphone", {"float32le", 16000, 2});
  AudioProcessor processor;
  std::mutex mutex;
  std::size_t handed = 0;
  processor.startRecordingLive("mic", [&](const std::vector<float>& samples) {
    // The callback may run on another thread than the test, so the counter is touched only under
    // the lock, here and in the final check.
    std::lock_guard lock(mutex);
    handed += samples.size();
  });
  EXPECT_TRUE(processor.isRecording());

  const auto left = ramp(8000);
  std::vector<float> interleaved;
  for (float sample : left) {
    interleaved.push_back(sample);
    interleaved.push_back(-0.9f);  // channel 1 must not leak in
  }
  microphone.feed(floatPcm(interleaved));
  ASSERT_TRUE(holds(processor, 8000));
  processor.stopRecording();
  EXPECT_FALSE(processor.isRecording());
  EXPECT_EQ(processor.audioSamples(), left);
  // One energy entry per 1600-frame buffer, and every buffer handed to the callback.
  EXPECT_EQ(processor.audioEnergy().size(), 5u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(handed, 8000u);
}

TEST(AudioProcessorLiveTest, OtherRatesAreConvertedWithoutLosingTime) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Headset", {"s16le", 48000, 1});
  AudioProcessor processor;
  processor.startRecordingLive("mic");
  // 96000 frames make 60 buffers of 1600, and 60 times 533 is 31980 samples. The wait for 31000 is
  // met by the 59th buffer, at 31447.
  microphone.feed(testing_support::sinePcm(microphone.format(), 2.0, 440, 0.5));
  // Two seconds at 48 kHz are 32000 samples at 16 kHz, less what the converter still holds.
  ASSERT_TRUE(holds(processor, 31000));
  processor.stopRecording();
  const auto samples = processor.audioSamples();
  EXPECT_LE(samples.size(), 32000u);
  EXPECT_EQ(samples.size() % 533, 0u) << "buffers of 1600 frames at 48 kHz are 533 samples";
  // Skips the beginning, where the converter is still settling, and takes one second. That holds
  // 440 full periods of the tone, so the average level is the sine's RMS, 0.5 / √2, or about
  // 0.354.
  const auto levels = AudioProcessor::calculateEnergy(std::span(samples).subspan(2000, 16000));
  EXPECT_NEAR(levels.avg, 0.5f / std::sqrt(2.0f), 0.01f);
  EXPECT_NEAR(levels.max, 0.5f, 0.01f);
}

TEST(AudioProcessorLiveTest, PauseDropsAudioAndResumeContinuesTheSameBuffer) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Desk Microphone", kMono16k);
  AudioProcessor processor;
  processor.pauseRecording();  // nothing to pause yet
  processor.startRecordingLive();
  const auto first = ramp(3200, 0.1f);
  microphone.feed(floatPcm(first));
  ASSERT_TRUE(holds(processor, 3200));

  processor.pauseRecording();
  // 0.9 lies outside both ramps used here, so a paused sample that got through could not pass for
  // a recorded one.
  microphone.feed(floatPcm(std::vector<float>(3200, 0.9f)));
  microphone.waitUntilFed();
  // Being fed only means the source took the bytes. The extra time lets a buffer that is wrongly
  // kept arrive before the count is checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(processor.audioSampleCount(), 3200u);

  std::vector<float> resumed;
  std::mutex mutex;
  // The new callback must see only what follows the resume, while the processor's own buffer keeps
  // the first 3200 samples and grows to 4800.
  processor.resumeRecordingLive(std::nullopt, [&](const std::vector<float>& samples) {
    std::lock_guard lock(mutex);
    resumed.insert(resumed.end(), samples.begin(), samples.end());
  });
  const auto second = ramp(1600, -0.3f);
  microphone.feed(floatPcm(second));
  ASSERT_TRUE(holds(processor, 4800));
  processor.stopRecording();
  auto expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(processor.audioSamples(), expected);
  std::lock_guard lock(mutex);
  EXPECT_EQ(resumed, second);
}

TEST(AudioProcessorLiveTest, StartingAgainBeginsAnEmptyRecordingFedOnlyByTheNewCapture) {
  PulseDaemon daemon;
  PipeSource desk(daemon, "desk", "Desk Microphone", kMono16k);
  PipeSource headset(daemon, "headset", "Headset", kMono16k);
  AudioProcessor processor;
  processor.startRecordingLive("desk");
  desk.feed(floatPcm(ramp(1600)));
  ASSERT_TRUE(holds(processor, 1600));

  // No stop comes in between. Samples and energy must be empty as soon as this call returns,
  // before the headset has been fed.
  processor.startRecordingLive("headset");
  EXPECT_EQ(processor.audioSampleCount(), 0u);
  EXPECT_TRUE(processor.audioEnergy().empty());
  desk.feed(floatPcm(std::vector<float>(1600, 0.9f)));  // the replaced capture must not append
  desk.waitUntilFed();
  const auto fromHeadset = ramp(1600, 0.2f);
  headset.feed(floatPcm(fromHeadset));
  ASSERT_TRUE(holds(processor, 1600));
  // Leaves time for late audio from the desk microphone, which would lengthen the recording or put
  // 0.9 values into it.
  std::this_thread::sleep_for(200ms);
  processor.stopRecording();
  // Stopping twice must change nothing.
  processor.stopRecording();
  EXPECT_EQ(processor.audioSamples(), fromHeadset);
}

TEST(AudioProcessorLiveTest, AMissingDeviceFallsBackToTheDefaultInput) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Desk Microphone", kMono16k);
  // Must precede the start, which looks for the default only once "unplugged" matches no source.
  daemon.pactl({"set-default-source", "mic"});
  AudioProcessor processor;
  processor.startRecordingLive("unplugged");
  const auto fed = ramp(1600);
  microphone.feed(floatPcm(fed));
  ASSERT_TRUE(holds(processor, 1600));
  processor.stopRecording();
  EXPECT_EQ(processor.audioSamples(), fed);
}

TEST(AudioProcessorLiveTest, TheStreamCarriesEachBufferAndEndingItStopsRecording) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Desk Microphone", kMono16k);
  AudioProcessor processor;
  auto [stream, continuation] = processor.startStreamingRecordingLive("mic");
  const auto fed = ramp(3200);
  microphone.feed(floatPcm(fed));
  std::vector<float> received;
  // 3200 samples arrive as two buffers of 1600, so the loop runs twice. next() gives an empty
  // value when the stream has ended, and the assertion stops the test there.
  while (received.size() < fed.size()) {
    auto buffer = stream.next();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), 1600u);
    received.insert(received.end(), buffer->begin(), buffer->end());
  }
  EXPECT_EQ(received, fed);
  // Cancelling from the reader's side also stops the capture and clears the callback, but the
  // recorded samples remain readable.
  stream.cancel();
  EXPECT_FALSE(processor.isRecording());
  EXPECT_FALSE(processor.audioBufferCallback());
  EXPECT_EQ(processor.audioSamples(), fed);
}

TEST(AudioProcessorLiveTest, WithoutAServerStartingFailsAndTheStreamEndsWithTheError) {
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  // Points to a socket path in a fresh folder, where no server listens.
  environment.set("PULSE_SERVER", "unix:" + (folder / "nobody-here").string());
  AudioProcessor processor;
  // Gives the processor something to lose: the count of zero below shows that a start clears the
  // old samples even when it then fails.
  processor.processBuffer(ramp(100));
  EXPECT_THROW(processor.startRecordingLive(), platform::pulse::PulseError);
  EXPECT_FALSE(processor.isRecording());
  EXPECT_EQ(processor.audioSampleCount(), 0u);
  // Unlike the direct start, this call does not throw; the connection error reaches whoever reads
  // the stream.
  auto [stream, continuation] = processor.startStreamingRecordingLive();
  EXPECT_THROW(stream.next(), platform::pulse::PulseError);
  // With no server, the two queries answer "no" and "none" instead of throwing.
  EXPECT_FALSE(AudioProcessor::requestRecordPermission());
  EXPECT_TRUE(AudioProcessor::getAudioDevices().empty());
}

TEST(AudioProcessorLiveTest, DevicesAreTheMicrophonesAndPermissionFollowsTheServer) {
  PulseDaemon daemon;
  PipeSource desk(daemon, "desk", "Desk Microphone", kMono16k);
  daemon.addOutput("speakers");  // its monitor is no microphone
  // A different sample format, rate and channel count must not keep a source off the list.
  PipeSource headset(daemon, "headset", "Headset", {"s16le", 44100, 2});
  EXPECT_EQ(AudioProcessor::getAudioDevices(),
            (std::vector<AudioDevice>{{"desk", "Desk Microphone"}, {"headset", "Headset"}}));
  EXPECT_TRUE(AudioProcessor::requestRecordPermission());
}

}  // namespace
}  // namespace susurra
