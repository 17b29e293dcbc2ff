/*
 * Joins a capture engine to a shared sample buffer and manages the engine's life. Audio flows from
 * the engine's handler into the buffer, which then calls the stored callback; a streaming
 * recording is the same path with a callback that yields into the stream. engineMutex_ guards the
 * engine pointer and the last device, while the buffer has its own lock. An engine to be stopped
 * is moved out under engineMutex_ and stopped after the lock is released.
 */
#include "Susurra/audio/LiveCapture.hpp"

#include <algorithm>
#include <utility>

#include "Susurra/audio/CaptureEngine.hpp"
#include "Susurra/audio/LiveAudioBuffer.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/audio/pulse/PulseError.hpp"
#include "platform/audio/pulse/PulseSources.hpp"

namespace susurra {

// The capture as long as it lives, for handlers that must not keep it alive.
struct LiveCapture::Self {
  platform::Mutex mutex;
  // Null once destruction has begun. The mutex stays held for as long as a handler uses the
  // pointer.
  LiveCapture* capture QUEDRA_GUARDED_BY(mutex) = nullptr;
};

LiveCapture::LiveCapture() : buffer_(std::make_shared<LiveAudioBuffer>()), self_(std::make_shared<Self>()) {
  platform::MutexLock locked(self_->mutex);
  self_->capture = this;
}

LiveCapture::~LiveCapture() {
  {
    // Waits for a termination handler that is already using this object; one that comes later
    // finds null and returns.
    platform::MutexLock locked(self_->mutex);
    self_->capture = nullptr;
  }
  stopRecording();
}

// These forwarders need no engineMutex_: buffer_ is set in the constructor and not reassigned, and
// the buffer locks itself.
std::vector<float> LiveCapture::audioSamples() const { return buffer_->samples(); }
std::size_t LiveCapture::audioSampleCount() const { return buffer_->sampleCount(); }
void LiveCapture::purgeAudioSamples(std::int64_t keepingLast) { buffer_->purge(keepingLast); }
std::vector<AudioEnergy> LiveCapture::audioEnergy() const { return buffer_->energies(); }
std::vector<float> LiveCapture::relativeEnergy() const { return buffer_->relativeEnergy(); }
int LiveCapture::relativeEnergyWindow() const { return buffer_->relativeEnergyWindow(); }
void LiveCapture::setRelativeEnergyWindow(int window) { buffer_->setRelativeEnergyWindow(window); }
int LiveCapture::minBufferLength() const { return buffer_->minBufferLength(); }
void LiveCapture::setMinBufferLength(int length) { buffer_->setMinBufferLength(length); }
LiveCapture::BufferCallback LiveCapture::audioBufferCallback() const { return buffer_->callback(); }
void LiveCapture::setAudioBufferCallback(BufferCallback callback) {
  buffer_->setCallback(std::move(callback));
}
bool LiveCapture::isInputSuppressed() const { return buffer_->isInputSuppressed(); }
void LiveCapture::setInputSuppressed(bool suppressed) { buffer_->setInputSuppressed(suppressed); }

bool LiveCapture::isRecording() const {
  platform::MutexLock locked(engineMutex_);
  // Pausing keeps the engine stored, so a paused capture still counts as recording.
  return engine_ != nullptr;
}

void LiveCapture::processBuffer(const std::vector<float>& samples) { buffer_->processBuffer(samples); }

void LiveCapture::suppressInputIfNeeded(std::vector<float>& samples) const {
  // The length is kept, so muted stretches still take up their time in the recording.
  if (buffer_->isInputSuppressed()) std::fill(samples.begin(), samples.end(), 0.0f);
}

std::unique_ptr<CaptureEngine> LiveCapture::setupEngine(
    const std::optional<std::string>& inputDeviceID) const {
  // The engine's handler holds the buffer weakly and never touches the LiveCapture, so it neither
  // prolongs the buffer's life nor depends on this object's.
  const std::weak_ptr<LiveAudioBuffer> weak = buffer_;
  return std::make_unique<CaptureEngine>(
      inputDeviceID, static_cast<std::size_t>(buffer_->minBufferLength()),
      [weak](std::vector<float> samples) {
        const auto buffer = weak.lock();
        if (!buffer) return;
        if (buffer->isInputSuppressed()) std::fill(samples.begin(), samples.end(), 0.0f);
        buffer->processBuffer(samples);
      },
      true);
}

void LiveCapture::startRecordingLive(const std::optional<std::string>& inputDeviceID,
                                     BufferCallback callback) {
  std::unique_ptr<CaptureEngine> engine;
  try {
    engine = setupEngine(inputDeviceID);
  } catch (...) {
    buffer_->clear();
    throw;
  }
  std::unique_ptr<CaptureEngine> replaced;
  {
    platform::MutexLock locked(engineMutex_);
    replaced = std::move(engine_);
  }
  // The earlier engine must not go on appending to the new recording.
  if (replaced) replaced->stop();
  // Cleared after the old engine has stopped and before the new one plays. In another order, late
  // buffers of the old recording could open the new one or reach the new callback.
  buffer_->clear();
  buffer_->setCallback(std::move(callback));
  platform::MutexLock locked(engineMutex_);
  engine_ = std::move(engine);
  lastInputDevice_ = inputDeviceID;
  engine_->play();
}

std::pair<LiveCapture::SampleStream, LiveCapture::SampleContinuation>
LiveCapture::startStreamingRecordingLive(const std::optional<std::string>& inputDeviceID) {
  auto [stream, continuation] = SampleStream::make();
  // Installed before the start, so a failed start also runs it. It holds Self weakly because a
  // stream may outlive the capture.
  continuation.setOnTermination([weak = std::weak_ptr<Self>(self_)] {
    const auto self = weak.lock();
    if (!self) return;
    platform::MutexLock locked(self->mutex);
    if (!self->capture) return;
    self->capture->setAudioBufferCallback(nullptr);
    self->capture->stopRecording();
  });
  try {
    // Named init-capture: clang before 16 cannot capture a structured binding.
    startRecordingLive(inputDeviceID, [continuation = continuation](const std::vector<float>& samples) {
      continuation.yield(samples);
    });
  } catch (...) {
    // Finishing runs the handler above on this thread, so an earlier recording that the failed
    // start left stored is stopped and its callback cleared.
    continuation.finish(std::current_exception());
  }
  return {std::move(stream), std::move(continuation)};
}

void LiveCapture::pauseRecording() {
  platform::MutexLock locked(engineMutex_);
  if (engine_) engine_->pause();
}

void LiveCapture::stopRecording() {
  std::unique_ptr<CaptureEngine> engine;
  {
    platform::MutexLock locked(engineMutex_);
    engine = std::move(engine_);
  }
  // Outside the lock: stopping waits for the capture thread, whose callback may call back.
  if (engine) engine->stop();
}

void LiveCapture::resumeRecordingLive(const std::optional<std::string>& inputDeviceID,
                                      BufferCallback callback) {
  bool sameDevice;
  {
    platform::MutexLock locked(engineMutex_);
    // Two empty IDs compare equal, so resuming the default input before any start takes the
    // same-device path and, with no engine, plays nothing.
    sameDevice = inputDeviceID == lastInputDevice_;
    if (sameDevice && engine_) engine_->play();
  }
  if (!sameDevice) {
    // Built before the swap, so a throw here leaves the stored engine and callback as they were.
    auto engine = setupEngine(inputDeviceID);
    std::unique_ptr<CaptureEngine> replaced;
    {
      platform::MutexLock locked(engineMutex_);
      replaced = std::exchange(engine_, std::move(engine));
      engine_->play();
    }
    if (replaced) replaced->stop();
  }
  // An empty callback keeps the stored one, unlike a start, which replaces it even with an empty
  // one.
  if (callback) buffer_->setCallback(std::move(callback));
}

std::vector<AudioDevice> LiveCapture::getAudioDevices() {
  std::vector<AudioDevice> devices;
  try {
    for (auto& source : platform::pulse::captureSources()) {
      devices.push_back({std::move(source.name), std::move(source.description)});
    }
  } catch (const platform::pulse::PulseError& error) {
    // A failed query throws before the loop begins, so the list is empty here. Other exception
    // types pass through to the caller.
    tallow::Logging::error("Error: Unable to get the audio devices: " + std::string(error.what()));
  }
  return devices;
}

bool LiveCapture::requestRecordPermission() {
  if (platform::pulse::captureAuthorization() == platform::pulse::CaptureAuthorization::authorized)
    return true;
  tallow::Logging::error("Microphone access denied");
  return false;
}

}  // namespace susurra
