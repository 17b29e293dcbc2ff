// The confirmed and the volatile transcript of a sliding-window stream. Each decoded window's
// text becomes the volatile one; a confirmed window first promotes the volatile text before
// it to the confirmed transcript.
//
// Thread-compatible: the recognizer keeps it under its own mutex.
#pragma once

#include <string>

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

class SlidingWindowTranscript {
 public:
  SlidingWindowTranscript();

  // Takes one window's text; `receivedSeconds` and `minContextSeconds` only say in the log
  // why a window stayed volatile.
  void update(const std::string& text, float confidence, bool confirmed, double receivedSeconds,
              double minContextSeconds);
  void clear();

  const std::string& volatileText() const { return volatile_; }
  const std::string& confirmedText() const { return confirmed_; }
  // The confirmed transcript, then the volatile one, joined by a space.
  std::string joined() const;

 private:
  AppLogger logger_;
  std::string volatile_;
  std::string confirmed_;
};

}  // namespace rivulet
