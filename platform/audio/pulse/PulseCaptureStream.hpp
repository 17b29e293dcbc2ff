// Records one capture source of the sound server, handing its audio over as PCM buffers
// in the source's own rate and channel count (16-bit integer when the source is 16-bit,
// 32-bit float otherwise, interleaved).
//
// The stream is bound to its source: when the source goes away (a device unplugged) or
// the server connection is lost, the stream ends and says so once; it never moves to
// another source. Thread-safe; the handlers run on the stream's own event thread and must
// not call `stop` there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/AudioFormat.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/audio/pulse/PulseSources.hpp"

namespace platform::pulse {

class PulseCaptureStream {
 public:
  struct Handlers {
    // Each piece of recorded audio, in `format()`, in order.
    std::function<void(PcmBuffer buffer)> onAudio;
    // The stream ended without `stop`; `reason` is the server's text. At most once.
    std::function<void(const std::string& reason)> onEnded;
    // Audio arrived that could not be handed over (it is dropped; the stream goes on).
    std::function<void(const std::string& reason)> onUnusableAudio;
  };

  // Connects to the server and looks the source up: `source` by name, or the server's
  // default source when nullopt. Records nothing until `start`.
  // Throws PulseError: noServer, or noSuchSource when the source is missing or a monitor.
  PulseCaptureStream(const std::optional<std::string>& source, Handlers handlers);
  ~PulseCaptureStream();
  PulseCaptureStream(const PulseCaptureStream&) = delete;
  PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

  const CaptureSource& source() const;
  const AudioFormat& format() const;

  // Starts recording and waits until the server delivers. Throws PulseError(streamFailed)
  // when the server refuses the stream; the object can then only be stopped.
  void start();

  // Ends the recording and the connection; no handler runs after it returns. Idempotent.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::pulse
