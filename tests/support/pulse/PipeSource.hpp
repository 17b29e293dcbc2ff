// A microphone the test speaks into: a pipe source of a PulseDaemon, fed with PCM bytes
// the test writes into its FIFO. The source reads whatever is written as fast as it
// arrives (it does not pace itself), and drops what arrives while nobody records.
//
// Thread-compatible: use it from the test's thread; feeding runs on a thread of its own.
#pragma once

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pulse/PulseDaemon.hpp"

namespace testing_support {

struct PipeFormat {
  std::string sampleFormat = "s16le";  // the daemon's names: "s16le", "float32le", ...
  unsigned rate = 48000;
  unsigned channels = 1;
};

// "s16le 48000 Hz 1 ch", for test names and messages.
std::string describe(const PipeFormat& format);
inline void PrintTo(const PipeFormat& format, std::ostream* out) { *out << describe(format); }

// 16 kHz mono float32, the recording the recognizers take as it is.
inline const PipeFormat kMono16k{"float32le", 16000, 1};

// The bytes of float32 samples as a float32le source takes them.
std::string floatPcm(const std::vector<float>& samples);

// Interleaved PCM in `format` of a sine (the same on every channel), or of silence.
std::string sinePcm(const PipeFormat& format, double seconds, double frequency, double amplitude);
std::string silencePcm(const PipeFormat& format, double seconds);

class PipeSource {
 public:
  // Adds the source; throws std::runtime_error when the daemon refuses it.
  PipeSource(const PulseDaemon& daemon, std::string name, const std::string& description, PipeFormat format);
  // Waits for the feeder, then removes the source if it is still there.
  ~PipeSource();
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;

  const std::string& name() const { return name_; }
  const PipeFormat& format() const { return format_; }

  // Writes `bytes` into the source from the feeding thread and returns at once (after
  // the previous feed has been written).
  void feed(std::string bytes);
  // Waits until everything fed is in the FIFO, or the source has gone.
  void waitUntilFed();
  // Takes the source away, as when a device is unplugged.
  void remove();

 private:
  const PulseDaemon& daemon_;
  std::string name_;
  PipeFormat format_;
  unsigned module_ = 0;
  bool removed_ = false;
  int fifo_ = -1;
  std::thread feeder_;
};

}  // namespace testing_support
