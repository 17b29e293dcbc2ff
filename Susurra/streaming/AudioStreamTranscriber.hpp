// Turns the microphone into a running transcript. While recording it polls the audio
// processor and, whenever more than a second of new audio (with voice, when asked) has
// arrived, transcribes everything after the end of the newest confirmed segment. All but
// the newest `requiredSegmentsForConfirmation` segments of a pass are confirmed and never
// revised; the newest stay unconfirmed and are replaced by the next pass.
//
// Thread-safe. State changes are serialized on the transcriber's own queue, and each one
// calls the state-change callback there with the state before and after it. The capture
// and progress callbacks only queue their updates, holding the transcriber weakly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Susurra/audio/AudioProcessing.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/results/TranscriptionSegment.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"
#include "Susurra/streaming/TranscriptionRunner.hpp"
#include "platform/core/Clock.hpp"

namespace susurra {

class AudioStreamTranscriber {
 public:
  static constexpr const char* kWaitingText = "Waiting for speech...";

  struct State {
    bool isRecording = false;
    int currentFallbacks = 0;
    int lastBufferSize = 0;
    float lastConfirmedSegmentEndSeconds = 0;
    std::vector<float> bufferEnergy;
    std::string currentText;
    std::vector<TranscriptionSegment> confirmedSegments;
    std::vector<TranscriptionSegment> unconfirmedSegments;
    std::vector<std::string> unconfirmedText;
  };
  using StateChangeCallback = std::function<void(const State& oldState, const State& newState)>;

  // `transcribeTask` runs each pass; `audioProcessor` captures and meters the microphone.
  // `clock` paces the polling (the system clock when null).
  AudioStreamTranscriber(std::shared_ptr<TranscriptionRunner> transcribeTask,
                         std::shared_ptr<AudioProcessing> audioProcessor, DecodingOptions decodingOptions,
                         int requiredSegmentsForConfirmation, float silenceThreshold,
                         int compressionCheckWindow, bool useVAD,
                         StateChangeCallback stateChangeCallback = nullptr,
                         std::shared_ptr<platform::Clock> clock = nullptr);
  ~AudioStreamTranscriber();
  AudioStreamTranscriber(const AudioStreamTranscriber&) = delete;
  AudioStreamTranscriber& operator=(const AudioStreamTranscriber&) = delete;

  State state() const;

  // Asks for recording permission, starts capture from the default input with a fresh
  // state and runs the transcription loop on the calling thread until
  // `stopStreamTranscription` (or `stop`) ends it or a pass fails (logged "Error: " +
  // cause). Returns at once when already recording or when permission is refused
  // (logged). Throws when capture cannot start; the state then stays recording until
  // `stopStreamTranscription`.
  void startStreamTranscription(std::stop_token stop = {});

  // Ends recording; the loop ends after its current pass.
  void stopStreamTranscription();

  // False to stop a window's decoding early: its newest `compressionCheckWindow` tokens
  // compress better than the options allow, or its average log-probability is below
  // their threshold. Nothing otherwise.
  static std::optional<bool> shouldStopEarly(const TranscriptionProgress& progress,
                                             const DecodingOptions& options, int compressionCheckWindow);

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace susurra
