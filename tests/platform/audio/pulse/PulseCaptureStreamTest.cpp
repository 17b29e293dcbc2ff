/*
 * Runs capture streams against a test sound server whose sources are fed through pipes, and checks
 * the source chosen, the format, the bytes and the end reports. A stream passes buffers and events
 * to a Recorder's handlers, while the test polls the Recorder with waitUntil. The handlers point
 * into the Recorder, so it is declared before the stream and outlives it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/audio/pulse/PulseCaptureStream.hpp"
#include "platform/audio/pulse/PulseError.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"
#include "tests/support/pulse/WaitUntil.hpp"

namespace platform::pulse {
namespace {

using testing_support::PipeFormat;
using testing_support::PipeSource;
using testing_support::PulseDaemon;
using testing_support::waitUntil;

// Everything a stream hands over: the bytes of its buffers and the end reports.
struct Recorder {
  // Guards bytes and formats, which the buffer handler fills while the test may be reading; ends
  // is atomic and can be polled without it.
  std::mutex mutex;
  std::string bytes;
  std::vector<AudioFormat> formats;
  std::atomic<int> ends{0};

  // Buffers are appended, end reports are counted, and a call to the third handler fails the test
  // with its reason.
  PulseCaptureStream::Handlers handlers() {
    return {[this](PcmBuffer buffer) {
              std::lock_guard lock(mutex);
              formats.push_back(buffer.format());
              const auto& format = buffer.format();
              const auto* data = format.sampleFormat == SampleFormat::int16
                                     ? reinterpret_cast<const char*>(buffer.int16Samples().data())
                                     : reinterpret_cast<const char*>(buffer.floatSamples().data());
              // Raw bytes are kept so that they can be compared exactly with what was fed. A
              // stereo float frame adds 2 * 4 = 8 bytes, all found in the view of channel 0
              // because the expected formats are interleaved.
              bytes.append(data, buffer.frameLength() * format.channelCount * format.bytesPerSample());
            },
            [this](const std::string&) { ++ends; },
            [](const std::string& reason) { ADD_FAILURE() << reason; }};
  }
  // Takes the lock itself, so it must not be called by a thread that already holds the mutex.
  std::size_t size() {
    std::lock_guard lock(mutex);
    return bytes.size();
  }
};

struct FormatCase {
  PipeFormat pipe;
  AudioFormat expected;
};

class PulseCaptureStreamFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(PulseCaptureStreamFormatTest, HandsOverTheFedAudioUnchangedInTheSourcesFormat) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Test Microphone", GetParam().pipe);
  Recorder recorder;
  PulseCaptureStream stream("mic", recorder.handlers());
  EXPECT_EQ(stream.source(), (CaptureSource{"mic", "Test Microphone"}));
  stream.start();
  EXPECT_EQ(stream.format(), GetParam().expected);

  const std::string fed = testing_support::sinePcm(GetParam().pipe, 0.25, 440, 0.5);
  microphone.feed(fed);
  // Audio arrives asynchronously; stopping before all of it is in could cut off the tail.
  EXPECT_TRUE(waitUntil([&] { return recorder.size() >= fed.size(); }));
  stream.stop();
  // Stopping twice must be harmless, and neither call may count as an end of the stream, as the
  // last check confirms.
  stream.stop();
  std::lock_guard lock(recorder.mutex);
  EXPECT_EQ(recorder.bytes.size(), fed.size());
  EXPECT_TRUE(recorder.bytes == fed) << "the recorded samples differ from the fed ones";
  for (const auto& format : recorder.formats) EXPECT_EQ(format, GetParam().expected);
  EXPECT_EQ(recorder.ends, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PulseCaptureStreamFormatTest,
    testing::Values(FormatCase{{"s16le", 48000, 1}, {SampleFormat::int16, 48000, 1, true}},
                    FormatCase{{"float32le", 44100, 2}, {SampleFormat::float32, 44100, 2, true}}),
    [](const testing::TestParamInfo<FormatCase>& info) {
      // Test names may hold just letters, digits and underscores, which gives for example
      // s16le_48000_1.
      return info.param.pipe.sampleFormat + "_" + std::to_string(info.param.pipe.rate) + "_" +
             std::to_string(info.param.pipe.channels);
    });

TEST(PulseCaptureStreamTest, TheDefaultSourceIsRecordedWhenNoneIsNamed) {
  PulseDaemon daemon;
  PipeSource first(daemon, "first", "First", {});
  PipeSource second(daemon, "second", "Second", {});
  daemon.pactl({"set-default-source", "second"});
  Recorder recorder;
  PulseCaptureStream stream(std::nullopt, recorder.handlers());
  // The default is resolved on construction; the stream need not be started.
  EXPECT_EQ(stream.source().name, "second");
}

TEST(PulseCaptureStreamTest, AMissingSourceOrAMonitorIsRefused) {
  PulseDaemon daemon;
  // An output brings its own monitor source. With no microphone present, the unnamed case has
  // nothing but that monitor to fall back on and must be refused too.
  daemon.addOutput("speakers");
  Recorder recorder;
  for (const auto& name : {std::optional<std::string>("absent"),
                           std::optional<std::string>("speakers.monitor"), std::optional<std::string>()}) {
    try {
      PulseCaptureStream stream(name, recorder.handlers());
      ADD_FAILURE() << "a stream opened on " << name.value_or("the default");
    } catch (const PulseError& error) {
      EXPECT_EQ(error.kind(), PulseError::Kind::noSuchSource) << name.value_or("the default");
    }
  }
}

TEST(PulseCaptureStreamTest, ASourceThatGoesAwayEndsTheStreamOnce) {
  PulseDaemon daemon;
  PipeSource microphone(daemon, "mic", "Test Microphone", {});
  Recorder recorder;
  PulseCaptureStream stream("mic", recorder.handlers());
  stream.start();
  microphone.feed(testing_support::silencePcm(microphone.format(), 0.1));
  microphone.waitUntilFed();
  microphone.remove();
  EXPECT_TRUE(waitUntil([&] { return recorder.ends > 0; }));
  // Stopping after the source has gone must not add a second end report.
  stream.stop();
  EXPECT_EQ(recorder.ends, 1);
}

TEST(PulseCaptureStreamTest, ALostServerEndsTheStreamAndStopIsQuiet) {
  Recorder recorder;
  // Optional so that the stream can be created inside the daemon's scope yet outlive it: the
  // closing brace takes the server away from a running stream.
  std::optional<PulseCaptureStream> stream;
  {
    PulseDaemon daemon;
    PipeSource microphone(daemon, "mic", "Test Microphone", {});
    stream.emplace("mic", recorder.handlers());
    stream->start();
  }
  EXPECT_TRUE(waitUntil([&] { return recorder.ends > 0; }));
  stream->stop();
  EXPECT_EQ(recorder.ends, 1);
}

}  // namespace
}  // namespace platform::pulse
