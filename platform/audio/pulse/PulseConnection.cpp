/*
 * Runs a PulseAudio context on its own event thread and turns its asynchronous calls into blocking
 * ones. The constructor returns only with a ready context and otherwise cleans up and throws.
 * Callers hold the lock around waitFor and complete, which sleep until a callback signals and then
 * test their condition again. disconnect ends the thread and frees everything, and can be
 * repeated.
 */
#include "platform/audio/pulse/PulseConnection.hpp"

#include <pulse/pulseaudio.h>

#include <string>

#include "platform/audio/pulse/PulseError.hpp"

namespace platform::pulse {
namespace {

// Lives on the stack of waitFor, which frees the timer before returning, so the callback never
// sees a dead object.
struct Deadline {
  PulseConnection* connection;
  bool passed = false;
};

void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* deadline = static_cast<Deadline*>(userdata);
  deadline->passed = true;
  deadline->connection->signal();
}

}  // namespace

PulseConnection::PulseConnection(const char* clientName) {
  mainloop_ = pa_threaded_mainloop_new();
  if (!mainloop_)
    throw PulseError(PulseError::Kind::noServer, "The sound-server event loop could not be created");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), clientName);
  // Failures are collected as text and thrown at the end, once the lock's scope is closed. A
  // constructor that throws gets no destructor call, so disconnect has to run by hand first.
  std::string failure;
  if (!context_) {
    failure = "The sound-server connection could not be created";
  } else {
    // Set before the event thread starts, so it needs no lock.
    pa_context_set_state_callback(
        context_, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->stateChanged(); }, this);
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
      failure = "The sound-server event thread could not be started";
    } else {
      PulseLock locked(*this);
      // Never start a server of our own: an answering server is what grants the microphone.
      if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || !waitFor([this] {
            const auto state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
          }) ||
          pa_context_get_state(context_) != PA_CONTEXT_READY) {
        failure = std::string("No sound server answered: ") + pa_strerror(pa_context_errno(context_));
      }
    }
  }
  if (!failure.empty()) {
    disconnect();
    throw PulseError(PulseError::Kind::noServer, failure);
  }
}

PulseConnection::~PulseConnection() { disconnect(); }

// After `disconnect` there is no event thread left to exclude.
void PulseConnection::lock() {
  if (mainloop_) pa_threaded_mainloop_lock(mainloop_);
}
void PulseConnection::unlock() {
  if (mainloop_) pa_threaded_mainloop_unlock(mainloop_);
}
void PulseConnection::signal() { pa_threaded_mainloop_signal(mainloop_, 0); }

// Call with the lock held and not from the event thread. Waiting releases the lock so that
// callbacks can run, then takes it back. Wakeups may have another cause, so the condition is
// tested each time.
bool PulseConnection::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  Deadline deadline{this};
  struct timeval when;
  pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
  // The timer wakes the wait even if nothing else ever signals.
  pa_time_event* event = api->time_new(api, &when, deadlinePassed, &deadline);
  while (!done() && !deadline.passed) pa_threaded_mainloop_wait(mainloop_);
  api->time_free(event);
  // Tested once more, so a condition met just as the time ran out still counts.
  return done();
}

// Takes over the caller's reference. True means the operation is no longer running, not that it
// succeeded.
bool PulseConnection::complete(pa_operation* operation) {
  if (!operation) return false;
  const bool ended = waitFor([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  // After a timeout, cancelling keeps a late reply from calling back into data the caller may have
  // given up.
  if (!ended) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return ended;
}

void PulseConnection::stateChanged() {
  signal();
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) && onLost_) onLost_();
}

bool PulseConnection::isUp() const { return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY; }

const char* PulseConnection::lastError() const {
  return context_ ? pa_strerror(pa_context_errno(context_)) : "not connected";
}

// Also cleans up a half-built connection, where the context may be null. The lock is released
// before stopping, because the stop waits for the event thread; the loop is freed last.
void PulseConnection::disconnect() {
  if (!mainloop_) return;
  lock();
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  unlock();
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
  mainloop_ = nullptr;
}

}  // namespace platform::pulse
