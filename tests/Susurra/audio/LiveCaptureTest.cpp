// Live capture from a private sound server whose microphones the tests feed themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Susurra/audio/EnergyMeter.hpp"
#include "Susurra/audio/LiveCapture.hpp"
#include "platform/audio/pulse/PulseError.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"
#include "tests/support/pulse/WaitUntil.hpp"

namespace susurra {
namespace {

using namespace std::chrono_literals;
using testing_support::floatPcm;
using testing_support::kMono16k;
using testing_support::PipeSource;
using testing_support::PulseDaemon;
using testing_support::waitUntil;

// Values climb in steps of 0.0005 and start again every 1000 samples. Neighbours always differ, so
// a lost, repeated or shifted sample breaks an exact comparison.
std::vector<float> ramp(std::size_t count, float from = 0) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = from + static_cast<float>(i % 1000) / 2000.0f;
  return samples;
}

// Samples arrive on another thread, so the count is polled for up to 10 s. It is a lower bound:
// more samples than asked for also pass, and callers compare the contents afterwards.
bool holds(const LiveCapture& capture, std::size_t count) {
  return waitUntil([&] { return capture.audioSampleCount() >= count; }, 10s);
}

// The microphone already runs at 16 kHz in float, so nothing is converted and the recording can be
// compared for exact equality.
TEST(LiveCaptureTest, AtSixteenKilohertzChannelZeroIsRecordedSampleForSample) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Desk Microphone", {"float32le", 16000, 2});
  LiveCapture capture;
  std::mutex mutex;
  std::size_t handed = 0;
  capture.startRecordingLive("mic", [&](const std::vector<float>& samples) {
    // The callback runs outside the test's thread, so the counter is guarded here and again where
    // it is read.
    std::lock_guard lock(mutex);
    handed += samples.size();
  });
  EXPECT_TRUE(capture.isRecording());

  const auto left = ramp(8000);
  std::vector<float> interleaved;
  for (float sample : left) {
    interleaved.push_back(sample);
    interleaved.push_back(-0.9f);  // channel 1 must not leak in
  }
  // The 8000 frames make five full buffers of 1600, so nothing is left waiting in a partly filled
  // buffer.
  microphone.feed(floatPcm(interleaved));
  ASSERT_TRUE(holds(capture, 8000));
  capture.stopRecording();
  EXPECT_FALSE(capture.isRecording());
  EXPECT_EQ(capture.audioSamples(), left);
  // One energy entry per 1600-frame buffer, and every buffer handed to the callback.
  EXPECT_EQ(capture.audioEnergy().size(), 5u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(handed, 8000u);
}

// Each buffer of 1600 frames at 48 kHz becomes 1600 / 3 = 533 whole samples. The 96000 frames fed
// make at most 60 buffers, or 31980 samples, which explains the upper bound of 32000.
TEST(LiveCaptureTest, OtherRatesAreConvertedWithoutLosingTime) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Headset", {"s16le", 48000, 1});
  LiveCapture capture;
  capture.startRecordingLive("mic");
  microphone.feed(testing_support::sinePcm(microphone.format(), 2.0, 440, 0.5));
  // Two seconds at 48 kHz are 32000 samples at 16 kHz, less what the converter still holds.
  ASSERT_TRUE(holds(capture, 31000));
  capture.stopRecording();
  const auto samples = capture.audioSamples();
  EXPECT_LE(samples.size(), 32000u);
  EXPECT_EQ(samples.size() % 533, 0u) << "buffers of 1600 frames at 48 kHz are 533 samples";
  // Measures one second from the middle, away from the converter's start. It holds 440 whole
  // cycles, so the root mean square of the 0.5 sine is 0.5 / √2, about 0.354.
  const auto levels = EnergyMeter::calculateEnergy(std::span(samples).subspan(2000, 16000));
  EXPECT_NEAR(levels.avg, 0.5f / std::sqrt(2.0f), 0.01f);
  EXPECT_NEAR(levels.max, 0.5f, 0.01f);
}

TEST(LiveCaptureTest, PauseDropsAudioAndResumeContinuesTheSameBuffer) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Desk Microphone", kMono16k);
  LiveCapture capture;
  // Pausing before any start must be harmless and must not keep the following start from working.
  capture.pauseRecording();  // nothing to pause yet
  capture.startRecordingLive();
  const auto first = ramp(3200, 0.1f);
  microphone.feed(floatPcm(first));
  ASSERT_TRUE(holds(capture, 3200));

  capture.pauseRecording();
  // The paused audio is louder than anything in the two ramps, so it would stand out if it got
  // into the recording.
  microphone.feed(floatPcm(std::vector<float>(3200, 0.9f)));
  microphone.waitUntilFed();
  // An absence can't be waited for, so captured audio gets this long to show up by mistake.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(capture.audioSampleCount(), 3200u);

  std::vector<float> resumed;
  std::mutex mutex;
  // Resuming keeps the 3200 samples already recorded and sets a new callback, which receives only
  // the audio captured from here on.
  capture.resumeRecordingLive(std::nullopt, [&](const std::vector<float>& samples) {
    std::lock_guard lock(mutex);
    resumed.insert(resumed.end(), samples.begin(), samples.end());
  });
  const auto second = ramp(1600, -0.3f);
  microphone.feed(floatPcm(second));
  // 3200 samples from before the pause and 1600 after it; the paused 3200 are not counted.
  ASSERT_TRUE(holds(capture, 4800));
  capture.stopRecording();
  auto expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(capture.audioSamples(), expected);
  std::lock_guard lock(mutex);
  EXPECT_EQ(resumed, second);
}

TEST(LiveCaptureTest, StartingAgainBeginsAnEmptyRecordingFedOnlyByTheNewCapture) {
  PulseDaemon daemon;
  PipeSource desk(daemon, "desk", "Desk Microphone", kMono16k);
  PipeSource headset(daemon, "headset", "Headset", kMono16k);
  LiveCapture capture;
  capture.startRecordingLive("desk");
  desk.feed(floatPcm(ramp(1600)));
  ASSERT_TRUE(holds(capture, 1600));

  capture.startRecordingLive("headset");
  // The old samples and energies are gone as soon as the call returns, before the new microphone
  // has delivered anything.
  EXPECT_EQ(capture.audioSampleCount(), 0u);
  EXPECT_TRUE(capture.audioEnergy().empty());
  desk.feed(floatPcm(std::vector<float>(1600, 0.9f)));  // the replaced capture must not append
  desk.waitUntilFed();
  const auto fromHeadset = ramp(1600, 0.2f);
  headset.feed(floatPcm(fromHeadset));
  ASSERT_TRUE(holds(capture, 1600));
  // Leaves time for a late buffer from the desk microphone to arrive; its 0.9 lies outside the
  // headset's range of 0.2 to 0.7.
  std::this_thread::sleep_for(200ms);
  capture.stopRecording();
  // A second stop must do nothing and leave the recording as it is.
  capture.stopRecording();
  EXPECT_EQ(capture.audioSamples(), fromHeadset);
}

TEST(LiveCaptureTest, AMissingDeviceFallsBackToTheDefaultInput) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Desk Microphone", kMono16k);
  // No source is called \"unplugged\", so the capture has to take the server's default, which is
  // set explicitly here.
  daemon.pactl({"set-default-source", "mic"});
  LiveCapture capture;
  capture.startRecordingLive("unplugged");
  const auto fed = ramp(1600);
  microphone.feed(floatPcm(fed));
  ASSERT_TRUE(holds(capture, 1600));
  capture.stopRecording();
  EXPECT_EQ(capture.audioSamples(), fed);
}

TEST(LiveCaptureTest, TheStreamCarriesEachBufferAndEndingItStopsRecording) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Desk Microphone", kMono16k);
  LiveCapture capture;
  // The stream delivers the same buffers that are recorded. Both parts of the result stay in scope
  // until the test ends.
  auto [stream, continuation] = capture.startStreamingRecordingLive("mic");
  const auto fed = ramp(3200);
  microphone.feed(floatPcm(fed));
  std::vector<float> received;
  // Two buffers of 1600 make up the 3200 samples fed, and next() waits for each of them.
  while (received.size() < fed.size()) {
    auto buffer = stream.next();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), 1600u);
    received.insert(received.end(), buffer->begin(), buffer->end());
  }
  EXPECT_EQ(received, fed);
  // Cancelling from the reader's side also stops the capture and removes its callback, but the
  // recorded samples stay.
  stream.cancel();
  EXPECT_FALSE(capture.isRecording());
  EXPECT_FALSE(capture.audioBufferCallback());
  EXPECT_EQ(capture.audioSamples(), fed);
}

TEST(LiveCaptureTest, WithoutAServerStartingFailsAndTheStreamEndsWithTheError) {
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  // The socket path lies in a fresh temporary folder where no server listens, so connecting fails
  // whatever runs on the machine.
  environment.set("PULSE_SERVER", "unix:" + (folder / "nobody-here").string());
  LiveCapture capture;
  // Puts 100 samples in the buffer, so the count of 0 below shows that a start clears the old
  // recording even when it then fails.
  capture.processBuffer(ramp(100));
  EXPECT_THROW(capture.startRecordingLive(), platform::pulse::PulseError);
  EXPECT_FALSE(capture.isRecording());
  EXPECT_EQ(capture.audioSampleCount(), 0u);
  // Unlike startRecordingLive, this call does not throw; the connection error waits in the stream
  // until next() is called.
  auto [stream, continuation] = capture.startStreamingRecordingLive();
  EXPECT_THROW(stream.next(), platform::pulse::PulseError);
  EXPECT_FALSE(LiveCapture::requestRecordPermission());
  EXPECT_TRUE(LiveCapture::getAudioDevices().empty());
}

TEST(LiveCaptureTest, DevicesAreTheMicrophonesAndPermissionFollowsTheServer) {
  PulseDaemon daemon;
  PipeSource desk(daemon, "desk", "Desk Microphone", kMono16k);
  // PulseAudio gives every output a monitor source that replays what is played, and the device
  // list must leave it out.
  daemon.addOutput("speakers");  // its monitor is no microphone
  PipeSource headset(daemon, "headset", "Headset", {"s16le", 44100, 2});
  EXPECT_EQ(LiveCapture::getAudioDevices(),
            (std::vector<AudioDevice>{{"desk", "Desk Microphone"}, {"headset", "Headset"}}));
  EXPECT_TRUE(LiveCapture::requestRecordPermission());
}

}  // namespace
}  // namespace susurra
