/*
 * Turns buffers from a PulseAudio capture stream into blocks of 16 kHz samples and passes each
 * block to the caller's handler. The constructor works out the block length and converter from the
 * stream's format and starts the stream last; from then on the stream's callback drives
 * State::receive, which resamples if needed, gathers samples in pending and cuts blocks off its
 * front. Control calls reach the capture thread through the atomic flags that receive reads. The
 * state is shared, so that a stop queued from inside a handler keeps the stream alive until it has
 * run.
 */
#include "Susurra/audio/CaptureEngine.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "Susurra/core/WhisperError.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/PcmConverter.hpp"
#include "platform/audio/pulse/PulseCaptureStream.hpp"
#include "platform/audio/pulse/PulseError.hpp"
#include "platform/core/SerialQueue.hpp"

namespace susurra {

namespace {

constexpr double kOutputRate = 16000;

// Set while a block handler runs, so that a `stop` from inside it does not wait for the
// capture thread it is running on.
thread_local bool insideHandler = false;

platform::SerialQueue& stopQueue() {
  static platform::SerialQueue queue("local.susurra.capture.stop");
  return queue;
}

}  // namespace

struct CaptureEngine::State {
  std::size_t blockLength = 1;
  BlockHandler handler;
  std::atomic<bool> paused{false};
  std::atomic<bool> stopped{false};
  std::unique_ptr<platform::pulse::PulseCaptureStream> stream;
  double rate = 0;

  // Capture thread only.
  std::unique_ptr<platform::PcmConverter> converter;
  std::vector<float> pending;

  static std::unique_ptr<platform::PcmConverter> makeConverter(const platform::AudioFormat& format) {
    return std::make_unique<platform::PcmConverter>(format, platform::AudioFormat::monoFloat(kOutputRate),
                                                    platform::PcmConverter::Quality::high);
  }

  void receive(const platform::PcmBuffer& buffer) {
    // Dropped before conversion, so paused audio does not reach the converter; samples already in
    // pending stay and lead the first block after play.
    if (paused || stopped) return;
    const auto& format = buffer.format();
    if (format.sampleRate == kOutputRate) {
      for (std::size_t frame = 0; frame < buffer.frameLength(); ++frame) {
        pending.push_back(buffer.sample(frame, 0));
      }
    } else if (!convert(buffer)) {
      return;
    }
    // With blockLength 1600 and 3500 samples pending, two blocks go out and 300 samples wait for
    // the next buffer. Testing stopped on each round ends the loop when the handler itself calls
    // stop.
    while (pending.size() >= blockLength && !stopped) {
      std::vector<float> block(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(blockLength));
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(blockLength));
      insideHandler = true;
      try {
        handler(std::move(block));
      } catch (const std::exception& error) {
        // The capture thread must not unwind into the sound server.
        tallow::Logging::error("Audio buffer handler failed: " + std::string(error.what()));
      }
      insideHandler = false;
    }
  }

  // Feeds the buffer to the converter, which keeps its state between buffers, and appends
  // what is ready. False when the buffer had to be dropped.
  bool convert(const platform::PcmBuffer& buffer) {
    try {
      // A change of format in mid-recording gets a new converter; blockLength keeps the value
      // worked out at construction.
      if (!converter || converter->inputFormat() != buffer.format())
        converter = makeConverter(buffer.format());
      // The converter pulls its input through the callback below. The buffer goes in once, since
      // offering it again would resample the same audio twice.
      bool handed = false;
      const auto input = [&](const platform::PcmBuffer*& next) {
        if (handed) return platform::PcmConverter::InputStatus::noDataNow;
        handed = true;
        next = &buffer;
        return platform::PcmConverter::InputStatus::haveData;
      };
      platform::PcmBuffer output(converter->outputFormat(), 4096);
      for (;;) {
        const auto status = converter->convert(output, input);
        const auto converted = output.floatSamples();
        // Appended before the status is tested, so that the samples of the last round are kept
        // too.
        pending.insert(pending.end(), converted.begin(), converted.end());
        if (status != platform::PcmConverter::OutputStatus::haveData) break;
      }
      return true;
    } catch (const std::exception& error) {
      tallow::Logging::error("Failed to resample buffer: " + std::string(error.what()));
      converter.reset();
      return false;
    }
  }
};

CaptureEngine::CaptureEngine(const std::optional<std::string>& device, std::size_t framesPerBlock,
                             BlockHandler handler, bool startPaused)
    : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  state_->paused = startPaused;
  // The state owns the stream and the stream is given these callbacks, so a strong pointer in them
  // could form a cycle that keeps both alive.
  const std::weak_ptr<State> weak = state_;
  const auto handlers = [weak] {
    platform::pulse::PulseCaptureStream::Handlers result;
    result.onAudio = [weak](platform::PcmBuffer buffer) {
      if (const auto state = weak.lock()) state->receive(buffer);
    };
    result.onEnded = [](const std::string& reason) {
      tallow::Logging::error("Recording ended: " + std::string(reason));
    };
    result.onUnusableAudio = [](const std::string& reason) {
      tallow::Logging::error("Failed to resample buffer: " + std::string(reason));
    };
    return result;
  };
  using platform::pulse::PulseError;
  try {
    state_->stream = std::make_unique<platform::pulse::PulseCaptureStream>(device, handlers());
    if (device) tallow::Logging::info("Successfully set input device.");
  } catch (const PulseError& error) {
    // Other kinds of error, and a failure of the default source itself, go to the caller.
    if (!device || error.kind() != PulseError::Kind::noSuchSource) throw;
    // A device that cannot be selected leaves capture on the default input.
    tallow::Logging::error("Error setting input device: " + std::string(error.what()));
    state_->stream = std::make_unique<platform::pulse::PulseCaptureStream>(std::nullopt, handlers());
  }
  const auto format = state_->stream->format();
  state_->rate = format.sampleRate;
  const double outputPerFrame = format.sampleRate > 0 ? kOutputRate / format.sampleRate : 1;
  // At 48000 Hz, 4800 frames give 4800 * 16000 / 48000 = 1600 samples. The minimum of 1 matters
  // because a length of 0 would keep the loop in receive running on an empty pending.
  state_->blockLength = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::llround(static_cast<double>(framesPerBlock) * outputPerFrame)));
  if (format.sampleRate != kOutputRate) {
    try {
      state_->converter = State::makeConverter(format);
    } catch (const platform::AudioError&) {
      throw WhisperError::audioProcessingFailed("Failed to create audio converter");
    }
  }
  try {
    state_->stream->start();
  } catch (...) {
    // The destructor does not run when the constructor throws, so the stream is stopped here.
    state_->stream->stop();
    throw;
  }
}

CaptureEngine::~CaptureEngine() { stop(); }

const std::string& CaptureEngine::sourceName() const { return state_->stream->source().name; }

double CaptureEngine::hardwareRate() const { return state_->rate; }

void CaptureEngine::pause() { state_->paused = true; }

void CaptureEngine::play() { state_->paused = false; }

void CaptureEngine::stop() {
  // The exchange lets one caller through, so the stream is stopped once even when several threads
  // call together; the others return at once, without waiting for it to end.
  if (state_->stopped.exchange(true)) return;
  if (insideHandler) {
    // The stream's own thread cannot wait for itself; end it from another thread.
    stopQueue().async([state = state_] { state->stream->stop(); });
    return;
  }
  state_->stream->stop();
}

}  // namespace susurra
