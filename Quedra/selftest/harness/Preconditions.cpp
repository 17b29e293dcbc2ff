/*
 * Checks the display and key sending, then the session bus, then held modifier keys, and throws at
 * the first that fails.
 */
#include "Quedra/selftest/harness/Preconditions.hpp"

#include <cstdlib>
#include <string>

#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "platform/desktop/Keyboard.hpp"

namespace quedra::selftest {
namespace {

// A variable set to an empty value counts as not set.
bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

void checkPreconditions() {
  // canSendKeys() is asked only once DISPLAY is known to be set.
  expect(isSet("DISPLAY") && platform::desktop::canSendKeys(),
         "The self-test needs an X display with the XTest extension; run it inside the desktop session "
         "(or under xvfb-run)");
  expect(isSet("DBUS_SESSION_BUS_ADDRESS"),
         "The self-test needs a session bus; run it inside the desktop session (or under dbus-run-session)");
  expect(!platform::desktop::modifierKeysDown(),
         "Release Shift, Ctrl, Alt and Super before the self-test starts: the paste checks wait for them");
}

}  // namespace quedra::selftest
