/*
 * Checks which capture sources are listed, which one is the default and what a caller gets when no
 * sound server answers. The first two tests start a PulseDaemon and add microphones and an output
 * to it. The last points PULSE_SERVER at a path in a new temporary folder, so the status queries
 * give false or denied while the listing queries throw PulseError.
 */
#include <gtest/gtest.h>

#include "platform/audio/pulse/PulseError.hpp"
#include "platform/audio/pulse/PulseSources.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"

namespace platform::pulse {
namespace {

using testing_support::PipeSource;
using testing_support::PulseDaemon;

TEST(PulseSourcesTest, ListsMicrophonesInOrderAndNeverAMonitor) {
  PulseDaemon daemon;
  PipeSource desk(daemon, "desk", "Desk Microphone", {});
  daemon.addOutput("speakers");
  PipeSource headset(daemon, "headset", "Headset", {"float32le", 44100, 2});

  EXPECT_EQ(captureSources(),
            (std::vector<CaptureSource>{{"desk", "Desk Microphone"}, {"headset", "Headset"}}));

  daemon.pactl({"set-default-source", "headset"});
  EXPECT_EQ(defaultCaptureSource(), (CaptureSource{"headset", "Headset"}));
  // A monitor can be the server's default source. It is not a microphone, so the result is nullopt
  // and not the headset chosen before.
  daemon.pactl({"set-default-source", "speakers.monitor"});
  EXPECT_EQ(defaultCaptureSource(), std::nullopt);
}

TEST(PulseSourcesTest, WithoutMicrophonesTheListIsEmptyAndThereIsNoDefault) {
  PulseDaemon daemon;
  daemon.addOutput("speakers");
  EXPECT_TRUE(captureSources().empty());
  EXPECT_EQ(defaultCaptureSource(), std::nullopt);
  EXPECT_TRUE(serverAnswers());
  // Authorization depends on the server, not on a microphone being present: there is none here.
  EXPECT_EQ(captureAuthorization(), CaptureAuthorization::authorized);
}

TEST(PulseSourcesTest, WithoutAServerNothingAnswersAndListingFails) {
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  environment.set("PULSE_SERVER", "unix:" + (folder / "nobody-here").string());
  EXPECT_FALSE(serverAnswers());
  EXPECT_EQ(captureAuthorization(), CaptureAuthorization::denied);
  try {
    captureSources();
    FAIL() << "listing without a server succeeded";
  } catch (const PulseError& error) {
    EXPECT_EQ(error.kind(), PulseError::Kind::noServer);
  }
  EXPECT_THROW(defaultCaptureSource(), PulseError);
}

}  // namespace
}  // namespace platform::pulse
