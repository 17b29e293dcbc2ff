// The production microphone access against a private sound server: granted while it
// answers, and unavailable (never denied) once it is gone.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "Quedra/capture/MicrophoneAccess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"

namespace quedra {
namespace {

MicrophoneAccess requested(const MicrophoneAccessing& access) {
  std::optional<bool> granted;
  access.request([&](bool answer) { granted = answer; });
  EXPECT_TRUE(granted.has_value()) << "the request answers at once";
  return granted.value_or(false) ? MicrophoneAccess::granted : MicrophoneAccess::unavailable;
}

TEST(MicrophoneAccessTest, AServerThatStopsAnsweringIsUnavailableNotDenied) {
  const auto access = MicrophoneAccessing::production();
  auto daemon = std::make_unique<testing_support::PulseDaemon>();
  const std::string server = daemon->server();
  EXPECT_EQ(access.status(), MicrophoneAccess::granted);
  EXPECT_EQ(requested(access), MicrophoneAccess::granted);

  // The same address with nobody behind it, as while the server restarts.
  daemon.reset();
  testing_support::TemporaryDirectory folder;
  testing_support::writeFile(folder / "client.conf", "autospawn = no\n");
  testing_support::ScopedEnvironment environment;
  environment.set("PULSE_SERVER", server).set("PULSE_CLIENTCONFIG", (folder / "client.conf").string());
  EXPECT_EQ(access.status(), MicrophoneAccess::unavailable);
  EXPECT_EQ(requested(access), MicrophoneAccess::unavailable);

  // Back again.
  testing_support::PulseDaemon restarted;
  EXPECT_EQ(access.status(), MicrophoneAccess::granted);
}

}  // namespace
}  // namespace quedra
