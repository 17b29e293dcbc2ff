// `quedra --capture-probe [device-id] [--warm-up]`: three one-second takes from the real
// microphone through the application's own capture layer, one line each: how long the
// start took, when the first buffer came, the levels and the frames in the WAV file. Each
// take lasts a second from its first buffer, which may come late from a source an output
// feeds; none within five seconds fails the take.
// Without a sound server or without a microphone it reports SKIPPED; a take that cannot
// start, captures nothing or fails prints one "FAIL: " line. Main thread.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quedra::selftest {

struct CaptureProbe {
  // Returns the exit status: 0 after three takes or when skipped, 1 on a failure.
  static int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

  // The device asked for: the argument after "--capture-probe" unless it is "--warm-up".
  static std::optional<std::string> device(const std::vector<std::string>& arguments);
};

}  // namespace quedra::selftest
