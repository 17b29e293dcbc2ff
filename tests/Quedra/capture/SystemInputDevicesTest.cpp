/*
 * Checks the list of input devices and the system default against a private sound server, and then
 * with no server to reach. The server is given two microphones with the same name and one output,
 * so that only the unique id can tell the microphones apart.
 */
#include <gtest/gtest.h>

#include <set>

#include "Quedra/capture/SystemInputDevices.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"

namespace quedra {
namespace {

using testing_support::PipeSource;
using testing_support::PulseDaemon;

TEST(SystemInputDevicesTest, ListsTheMicrophonesWithDistinctIdsAndTheDefault) {
  PulseDaemon daemon;
  PipeSource desk(daemon, "desk", "Desk Microphone", {});
  // PulseAudio gives each output a monitor source that can be recorded from. It must not show up
  // among the microphones.
  daemon.addOutput("speakers");
  PipeSource twin(daemon, "twin", "Desk Microphone", {});  // same name, another device
  // The default is the second microphone, so reporting simply the first device would be noticed.
  daemon.pactl({"set-default-source", "twin"});

  const SystemInputDevices devices;
  const auto connected = devices.connected();
  EXPECT_EQ(connected, (std::vector<InputDevice>{{"desk", "Desk Microphone"}, {"twin", "Desk Microphone"}}));
  std::set<std::string> ids;
  for (const auto& device : connected) ids.insert(device.uniqueID);
  // A set drops duplicates, so equal sizes mean that no id occurs twice.
  EXPECT_EQ(ids.size(), connected.size());
  EXPECT_EQ(devices.systemDefault(), (InputDevice{"twin", "Desk Microphone"}));
}

TEST(SystemInputDevicesTest, WithoutAServerThereAreNoDevices) {
  testing_support::LogCapture log;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  // The path lies in a fresh folder where no socket exists, so connecting fails. The result is an
  // empty list and no default, not an exception.
  environment.set("PULSE_SERVER", "unix:" + (folder / "nobody-here").string());
  const SystemInputDevices devices;
  EXPECT_TRUE(devices.connected().empty());
  EXPECT_EQ(devices.systemDefault(), std::nullopt);
}

}  // namespace
}  // namespace quedra
