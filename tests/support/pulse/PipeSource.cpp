/*
 * Builds PCM byte strings and pushes them through a FIFO into a pipe source loaded in the test's
 * daemon. The constructor loads the module first and only then opens the writing end. Each feed
 * runs writeAll on a thread of its own, and the previous one is joined first, so two feeds never
 * interleave. That thread uses the object's descriptor, so the destructor joins it before closing
 * the FIFO and unloads the module last.
 */
#include "tests/support/pulse/PipeSource.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace testing_support {
namespace {

void appendSample(std::string& bytes, const PipeFormat& format, double value) {
  if (format.sampleFormat == "float32le") {
    const float sample = static_cast<float>(value);
    bytes.append(reinterpret_cast<const char*>(&sample), sizeof sample);
  } else {
    // Scaling by 32767 keeps values from -1 to 1 within 16 bits: 1.0 becomes 32767 and -1.0
    // becomes -32767. Nothing is clamped, so callers keep the amplitude in that range.
    const auto sample = static_cast<std::int16_t>(std::lround(value * 32767.0));
    bytes.append(reinterpret_cast<const char*>(&sample), sizeof sample);
  }
}

std::string pcm(const PipeFormat& format, double seconds, double frequency, double amplitude) {
  // Rounds to whole frames, so a product just under an integer loses none: 0.01 s at 48000 Hz is
  // 480 frames, or 960 bytes in mono s16le.
  const auto frames = static_cast<std::size_t>(std::lround(seconds * format.rate));
  std::string bytes;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const double value =
        amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame) / format.rate);
    for (unsigned channel = 0; channel < format.channels; ++channel) appendSample(bytes, format, value);
  }
  return bytes;
}

// Writes everything unless the reader goes away or stops reading for two seconds.
void writeAll(int fifo, const std::string& bytes) {
  // A FIFO whose reader has gone raises SIGPIPE; here it should only end the writing.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // The mask belongs to the calling thread, here the feeder. With the signal blocked, write fails
  // with EPIPE instead and the loop ends.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  std::size_t written = 0;
  while (written < bytes.size()) {
    pollfd ready{fifo, POLLOUT, 0};
    // The two seconds start again for each chunk, so a slow reader is fine as long as it keeps
    // making room.
    if (::poll(&ready, 1, 2000) <= 0 || (ready.revents & (POLLERR | POLLHUP))) return;
    const ssize_t count = ::write(fifo, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (errno != EAGAIN && errno != EINTR) {
      return;
    }
  }
}

}  // namespace

std::string describe(const PipeFormat& format) {
  return format.sampleFormat + " " + std::to_string(format.rate) + " Hz " + std::to_string(format.channels) +
         " ch";
}

std::string sinePcm(const PipeFormat& format, double seconds, double frequency, double amplitude) {
  return pcm(format, seconds, frequency, amplitude);
}

std::string silencePcm(const PipeFormat& format, double seconds) { return pcm(format, seconds, 0, 0); }

std::string floatPcm(const std::vector<float>& samples) {
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
}

PipeSource::PipeSource(const PulseDaemon& daemon, std::string name, const std::string& description,
                       PipeFormat format)
    : daemon_(daemon), name_(std::move(name)), format_(std::move(format)) {
  const auto fifo = daemon_.folder() / (name_ + ".fifo");
  // The module makes the FIFO and keeps it open for reading and writing, so it never
  // sees an end of file between feeds.
  module_ = daemon_.loadModule(
      "module-pipe-source", "source_name=" + name_ + " file=" + fifo.string() +
                                " format=" + format_.sampleFormat + " rate=" + std::to_string(format_.rate) +
                                " channels=" + std::to_string(format_.channels) +
                                " source_properties='device.description=\"" + description + "\"'");
  // A non-blocking open for writing fails when nobody has the FIFO open for reading, so the module
  // must be loaded before this.
  fifo_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fifo_ < 0) {
    // No destructor runs for an object whose constructor throws, so the module is unloaded here.
    daemon_.unloadModule(module_);
    throw std::runtime_error("cannot open " + fifo.string() + ": " + std::strerror(errno));
  }
}

PipeSource::~PipeSource() {
  if (feeder_.joinable()) feeder_.join();
  if (fifo_ >= 0) ::close(fifo_);
  try {
    remove();
  } catch (const std::exception&) {
    // The daemon may already be gone; it takes the source with it.
  }
}

void PipeSource::feed(std::string bytes) {
  // Assigning to a thread that is still joinable would terminate the program.
  waitUntilFed();
  feeder_ = std::thread([fifo = fifo_, bytes = std::move(bytes)] { writeAll(fifo, bytes); });
}

void PipeSource::waitUntilFed() {
  if (feeder_.joinable()) feeder_.join();
}

void PipeSource::remove() {
  if (removed_) return;
  // Set before the call, so the destructor does not try again after an unload that threw.
  removed_ = true;
  daemon_.unloadModule(module_);
}

}  // namespace testing_support
