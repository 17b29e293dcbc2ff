// Waiting on the main thread while the event loop goes on: the controller's posted work,
// its timers and the background's results arrive meanwhile. Every wait has a timeout and
// fails with its own message rather than hanging the run.
#pragma once

#include <functional>
#include <string>

namespace quedra::selftest {

// Seconds a wait for the application's own work may take before the check fails; generous,
// so that a loaded machine passes too.
inline constexpr double kWaitTimeout = 20.0;

// Turns the event loop until `condition` holds; throws SelfTestFailure with `message` when
// it still does not hold after `timeoutSeconds`.
void waitFor(const std::function<bool()>& condition, const std::string& message,
             double timeoutSeconds = kWaitTimeout);

// Lets queued main-thread work run, pressed buttons click and windows lay out: handles
// events, the window system's answers among them, until no button is down and a round
// delivers no layout request.
void pump();

}  // namespace quedra::selftest
