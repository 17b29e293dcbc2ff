// The desktop's grant of a higher priority to a thread: the RealtimeKit service on the system
// bus, which desktops run so that audio and other latency-bound work can raise threads an
// unprivileged process may not raise itself (setpriority below niceness 0 needs a privilege).
//
// One private connection to the bus, opened on first use and kept. Thread-safe: requests are
// sent one at a time.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::desktop {

class RealtimeKit {
 public:
  // The service on the bus at `address`; the system bus when none.
  explicit RealtimeKit(std::optional<std::string> address = std::nullopt);
  ~RealtimeKit();
  RealtimeKit(const RealtimeKit&) = delete;
  RealtimeKit& operator=(const RealtimeKit&) = delete;

  // The process-wide instance, on the system bus.
  static RealtimeKit& shared();

  // Asks the service to set thread `thread` of this process to `niceness`; false when it
  // refuses or does not answer within a fraction of a second. Once the bus or the service
  // turns out to be missing, later requests fail at once.
  bool makeThreadHighPriority(pid_t thread, int niceness);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sets thread `thread` of this process to `niceness` by itself where the system allows it
// (a privilege or a raised RLIMIT_NICE), else through the shared RealtimeKit.
bool raiseThreadPriority(pid_t thread, int niceness);

}  // namespace platform::desktop
