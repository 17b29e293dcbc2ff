// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) with
// its own event thread. Internal to the pulse layer: callers outside it use
// PulseSources.hpp and PulseCaptureStream.hpp.
//
// Every server call and every read of state the callbacks write happens between lock()
// and unlock(); the callbacks themselves run on the event thread with the lock held.
// `disconnect` and the destructor must not be called from the event thread.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace platform::pulse {

class PulseConnection {
 public:
  static constexpr std::chrono::milliseconds kTimeout{5000};

  // Connects without starting a server of its own; throws PulseError(noServer) when no
  // server answers within the timeout.
  explicit PulseConnection(const char* clientName);
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  pa_context* context() const { return context_; }
  pa_threaded_mainloop* mainloop() const { return mainloop_; }

  void lock();
  void unlock();
  // Wakes a thread blocked in waitFor. Called from callbacks.
  void signal();

  // With the lock held: waits until `done` holds (re-checked at each signal) or the
  // timeout passes; returns whether `done` held.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTimeout);

  // With the lock held: waits for `operation` to end, then releases it. False on a
  // null operation or a timeout.
  bool complete(pa_operation* operation);

  // Whether the connection still stands. With the lock held.
  bool isUp() const;

  // Called on the event thread, with the lock held, when an established connection is
  // lost (the server went away). Set it with the lock held.
  void setOnLost(std::function<void()> onLost) { onLost_ = std::move(onLost); }

  // The server's text for its last error. With the lock held.
  const char* lastError() const;

  // Ends the connection and the event thread; no callback runs after it returns.
  // Idempotent.
  void disconnect();

 private:
  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  std::function<void()> onLost_;

  void stateChanged();
};

// Holds a connection's lock for a scope.
class PulseLock {
 public:
  explicit PulseLock(PulseConnection& connection) : connection_(connection) { connection_.lock(); }
  ~PulseLock() { connection_.unlock(); }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;

 private:
  PulseConnection& connection_;
};

}  // namespace platform::pulse
