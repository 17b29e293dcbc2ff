// Live capture from one input device of the sound server, handed over as 16 kHz mono float
// samples in blocks of a fixed length: the engine of the audio processor's live side.
//
// A source at 16 kHz is read as it is (channel 0); any other rate is converted by one
// converter that lives as long as the engine, so the blocks join without a seam. The
// handler runs on the capture thread; it must not destroy the engine, but may call `stop`
// (the stream is then ended on another thread, and no block is handed over after `stop`
// returns). Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace susurra {

class CaptureEngine {
 public:
  using BlockHandler = std::function<void(std::vector<float> samples)>;

  // Connects to `device` (a source name), or to the default source when nullopt or when
  // the named source cannot be selected (logged), and starts recording. Each block holds
  // the output of `framesPerBlock` frames at the source's rate (at least one sample).
  // With `startPaused`, nothing is handed over until `play`.
  // Throws WhisperError(audioProcessingFailed) "Failed to create audio converter" when the
  // source's format cannot be converted, and the sound server's PulseError when no server
  // answers or it refuses the stream; nothing is recording then.
  CaptureEngine(const std::optional<std::string>& device, std::size_t framesPerBlock, BlockHandler handler,
                bool startPaused = false);
  ~CaptureEngine();
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  // The source recorded and its rate.
  const std::string& sourceName() const;
  double hardwareRate() const;

  // While paused, captured audio is dropped. `play` resumes; both do nothing after `stop`.
  void pause();
  void play();
  // Ends the recording; idempotent.
  void stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace susurra
