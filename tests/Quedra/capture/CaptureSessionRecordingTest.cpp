/*
 * Runs CaptureSessionRecording against a PulseDaemon, with a PipeSource as its microphone. Audio
 * fed into the source arrives asynchronously at a consumer that counts frames in an atomic, and
 * the tests wait for that count to settle before they judge levels, remove the device or stop.
 * Failures reported while recording are collected through a handler, while failures to start are
 * caught and turned into error codes. What was recorded is checked in the WAV file after stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/CaptureSessionRecording.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/core/SerialQueue.hpp"
#include "tests/Quedra/capture/CaptureTestAudio.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"
#include "tests/support/pulse/WaitUntil.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;
using testing_support::PipeFormat;
using testing_support::PipeSource;
using testing_support::PulseDaemon;
using testing_support::TemporaryDirectory;
using testing_support::waitUntil;

// The failures a recording reports.
struct Failures {
  // Guards errors, because the handler may run on another thread while the test reads the list.
  std::mutex mutex;
  std::vector<std::exception_ptr> errors;

  // The returned handler points at this object, so declare the Failures before the recording that
  // uses it: locals are destroyed in reverse order.
  CaptureSessionRecording::FailureHandler handler() {
    return [this](std::exception_ptr error) {
      std::lock_guard lock(mutex);
      errors.push_back(std::move(error));
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return errors.size();
  }
  // Rethrows the first stored error to find out its type. The result is nullopt both when nothing
  // was reported and when the error is no CaptureError, so either case fails a comparison with a
  // code.
  std::optional<CaptureError::Code> firstCode() {
    std::lock_guard lock(mutex);
    if (errors.empty()) return std::nullopt;
    try {
      std::rethrow_exception(errors.front());
    } catch (const CaptureError& error) {
      return error.code();
    } catch (...) {
      return std::nullopt;
    }
  }
};

// Waits until at least `minimum` frames reached `frames` and no more arrive for a while.
bool settledAt(const std::atomic<std::size_t>& frames, std::size_t minimum) {
  if (!waitUntil([&] { return frames >= minimum; })) return false;
  std::size_t seen;
  // Reaching the minimum does not mean the audio has ended. The loop goes on until a 100 ms pause
  // leaves the count unchanged, so that later checks see a total that has stopped growing.
  do {
    seen = frames;
    std::this_thread::sleep_for(100ms);
  } while (frames != seen);
  return true;
}

// Gives the code of the CaptureError that start throws; other exceptions pass through to the test.
// If start succeeds, the failure is recorded here and interrupted is returned just to have a
// value, one that no caller expects.
CaptureError::Code startFailure(const std::optional<std::string>& device, const std::filesystem::path& file) {
  try {
    CaptureSessionRecording::start(device, file, nullptr);
  } catch (const CaptureError& error) {
    return error.code();
  }
  ADD_FAILURE() << "the recording started";
  return CaptureError::Code::interrupted;
}

// Each test gets its own daemon and folder. The parameter is the format in which the microphone
// delivers its audio.
class CaptureSessionRecordingTest : public testing::TestWithParam<PipeFormat> {
 protected:
  PulseDaemon daemon_;
  TemporaryDirectory folder_;
};

TEST_P(CaptureSessionRecordingTest, RecordsTheMicrophoneIntoTheWavWithItsLevels) {
  PipeSource microphone(daemon_, "mic", "Test Microphone", GetParam());
  Failures failures;
  const auto file = folder_ / "quedra-take.wav";
  auto recording = CaptureSessionRecording::start("mic", file, failures.handler());
  EXPECT_EQ(recording->levels(), (AudioLevels{-160, -160}));

  std::atomic<std::size_t> frames{0};
  recording->addConsumer([&](std::span<const float> samples) { frames += samples.size(); });
  // A 0.5 tone: peaks at -6.02 dB, mean power -9.03 dB.
  microphone.feed(testing_support::sinePcm(GetParam(), 1.0, 440, 0.5));
  // Read the levels as the meter does while the tone arrives.
  float peak = -160;
  // Reading the levels resets the peak, so the largest value over all polls is kept; a single
  // reading at the end could miss the tone's peak. The result of this wait is ignored because
  // settledAt checks the same minimum next.
  waitUntil([&] {
    peak = std::max(peak, recording->levels().peak);
    return frames >= 15000;
  });
  ASSERT_TRUE(settledAt(frames, 15000));
  const auto levels = recording->levels();
  EXPECT_NEAR(std::max(peak, levels.peak), -6.02f, 0.3f);
  EXPECT_NEAR(levels.average, -9.03f, 0.3f);
  EXPECT_EQ(recording->levels().peak, -160.0f);  // nothing new since the last reading

  recording->stop();
  const auto wav = testing_audio::readWav(file);
  // One second at 16 kHz, give or take one percent for the resampling and the live source.
  EXPECT_NEAR(static_cast<double>(wav.samples.size()), 16000.0, 160.0);
  EXPECT_NEAR(wav.peak(), 0.5, 0.03);
  // Everything in the file reached the consumer before stop returned.
  EXPECT_EQ(frames, wav.samples.size());

  // A stopped recording reports nothing, not even its device going away.
  microphone.remove();
  // Leaves time for a wrongly sent report to arrive before the count is read.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(failures.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureSessionRecordingTest,
                         testing::Values(PipeFormat{"s16le", 48000, 1}, PipeFormat{"float32le", 44100, 2}),
                         [](const testing::TestParamInfo<PipeFormat>& info) {
                           // Test names may hold only letters, digits and underscores, which gives
                           // names such as s16le_48000_1.
                           return info.param.sampleFormat + "_" + std::to_string(info.param.rate) + "_" +
                                  std::to_string(info.param.channels);
                         });

// Reuses the daemon and folder of its base. Its tests are plain TEST_F cases without a parameter,
// so they must not call GetParam.
class CaptureSessionFailureTest : public CaptureSessionRecordingTest {
 protected:
  testing_support::LogCapture log_;  // the failures are logged; keep them off the output
};

TEST(CaptureSessionDisconnectTest, ADeviceThatGoesAwayIsReportedOnceAsAnInterruption) {
  testing_support::LogCapture log;
  TemporaryDirectory folder;
  // Held by pointer so that the test can destroy the microphone and then the daemon while the
  // recording still exists.
  auto daemon = std::make_unique<PulseDaemon>();
  auto microphone = std::make_unique<PipeSource>(*daemon, "mic", "Test Microphone", PipeFormat{});
  Failures failures;
  const auto file = folder / "quedra-take.wav";
  auto recording = CaptureSessionRecording::start("mic", file, failures.handler());
  std::atomic<std::size_t> frames{0};
  recording->addConsumer([&](std::span<const float> samples) { frames += samples.size(); });
  microphone->feed(testing_support::sinePcm(microphone->format(), 0.25, 440, 0.5));
  // A quarter of a second is 4000 frames at 16 kHz; the lower minimum leaves room for frames that
  // are not delivered yet.
  ASSERT_TRUE(settledAt(frames, 3000));

  microphone->remove();
  ASSERT_TRUE(waitUntil([&] { return failures.count() > 0; }));
  EXPECT_EQ(failures.firstCode(), CaptureError::Code::interrupted);
  // Losing the server afterwards is a second failure of the same recording: not reported.
  microphone.reset();
  daemon.reset();
  std::this_thread::sleep_for(100ms);
  // Still one after the pause: the lost server has added no second report.
  EXPECT_EQ(failures.count(), 1u);

  // The recording still ends normally, with the audio it had.
  recording->stop();
  recording->stop();
  EXPECT_NEAR(static_cast<double>(testing_audio::readWav(file).samples.size()), 4000.0, 160.0);
}

TEST_F(CaptureSessionFailureTest, AMissingDeviceRefusesToStartAndCreatesNoFile) {
  const auto file = folder_ / "quedra-take.wav";
  EXPECT_EQ(startFailure("absent", file), CaptureError::Code::deviceUnavailable);
  // No microphone at all: the default source is the monitor of an output.
  daemon_.addOutput("speakers");
  EXPECT_EQ(startFailure(std::nullopt, file), CaptureError::Code::couldNotStart);
  // A monitor that is named outright counts as an unavailable device, while reaching it as the
  // default source gives couldNotStart.
  EXPECT_EQ(startFailure("speakers.monitor", file), CaptureError::Code::deviceUnavailable);
  // A file left behind by any of the three refused starts would show here.
  EXPECT_FALSE(std::filesystem::exists(file));

  // Without a server nothing is connected.
  testing_support::ScopedEnvironment environment;
  // PulseAudio clients take their server address from this variable. Nothing listens at this path
  // in the test's own folder, so connecting must fail.
  environment.set("PULSE_SERVER", "unix:" + (folder_ / "nobody-here").string());
  EXPECT_EQ(startFailure("absent", file), CaptureError::Code::deviceUnavailable);
  EXPECT_EQ(startFailure(std::nullopt, file), CaptureError::Code::couldNotStart);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(CaptureSessionFailureTest, AFileThatCannotBeCreatedStopsTheStart) {
  PipeSource microphone(daemon_, "mic", "Test Microphone", PipeFormat{});
  // The device is fine here and only the folder is absent, so the file's own error must come out
  // of start.
  EXPECT_THROW(CaptureSessionRecording::start("mic", folder_ / "missing" / "take.wav", nullptr),
               platform::AudioError);
}

TEST(CaptureSessionWarmUpTest, RunsTheLookupOnceOnTheSessionQueueOnlyWithAccess) {
  std::atomic<int> runs{0};
  std::atomic<bool> onSessionQueue{false};
  const auto lookup = [&] {
    ++runs;
    onSessionQueue = CaptureSessionRecording::sessionQueue().isCurrent();
  };
  EXPECT_FALSE(CaptureSessionRecording::warmUp(platform::pulse::CaptureAuthorization::denied, lookup));
  // An empty sync waits for the work queued before it. A lookup queued in spite of the denied
  // access would have run by now and raised the count.
  CaptureSessionRecording::sessionQueue().sync([] {});
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(CaptureSessionRecording::warmUp(platform::pulse::CaptureAuthorization::authorized, lookup));
  // Waits for the lookup, which refers to locals of this test and must have ended before they are
  // destroyed.
  CaptureSessionRecording::sessionQueue().sync([] {});
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(onSessionQueue);
}

}  // namespace
}  // namespace quedra
