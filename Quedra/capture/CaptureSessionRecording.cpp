#include "Quedra/capture/CaptureSessionRecording.hpp"

#include <utility>

#include "Quedra/capture/AveragePowerMeter.hpp"
#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/CaptureWriter.hpp"
#include "Quedra/capture/SystemInputDevices.hpp"
#include "platform/audio/pulse/PulseCaptureStream.hpp"
#include "platform/audio/pulse/PulseError.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/SerialQueue.hpp"

namespace quedra {
namespace {

using platform::pulse::PulseCaptureStream;
using platform::pulse::PulseError;

constexpr float kSilence = -160;

const platform::Logger& logger() {
  static const platform::Logger instance("local.quedra.app", "capture");
  return instance;
}

}  // namespace

// What the stream's handlers and the capture queue's tasks reach, held weakly by them so
// that a recording its owner dropped is not kept alive by its own callbacks.
struct CaptureSessionRecording::Shared {
  explicit Shared(FailureHandler handler) : onFailure(std::move(handler)) {}

  const FailureHandler onFailure;
  std::shared_ptr<CaptureWriter> writer;  // set once, before the stream starts
  AveragePowerMeter meter;                // capture queue only
  std::atomic<float> average{kSilence};
  platform::Mutex stateLock;
  bool ended QUEDRA_GUARDED_BY(stateLock) = false;

  // Reports the first failure, unless the recording already ended.
  void fail(std::exception_ptr error) {
    bool wasEnded;
    {
      platform::MutexLock locked(stateLock);
      wasEnded = std::exchange(ended, true);
    }
    if (wasEnded || !onFailure) return;
    try {
      onFailure(std::move(error));
    } catch (const std::exception& thrown) {
      // It runs on the sound server's thread or the capture queue: nothing may unwind there.
      logger().error(std::string("The capture failure handler failed: ") + thrown.what());
    } catch (...) {
      logger().error("The capture failure handler failed");
    }
  }

  void fail(CaptureError::Code code, const std::string& reason) {
    logger().error(reason);
    fail(std::make_exception_ptr(CaptureError(code)));
  }

  // On the capture queue: appended whether or not the recording ended; a finished
  // writer ignores it.
  void deliver(const platform::PcmBuffer& buffer) {
    average.store(meter.measure(buffer), std::memory_order_relaxed);
    try {
      writer->append(buffer);
    } catch (...) {
      fail(std::current_exception());
    }
  }
};

platform::SerialQueue& CaptureSessionRecording::sessionQueue() {
  static platform::SerialQueue queue("local.quedra.capture.session");
  return queue;
}

std::shared_ptr<CaptureSessionRecording> CaptureSessionRecording::start(
    const std::optional<std::string>& device, const std::filesystem::path& file, FailureHandler onFailure) {
  auto shared = std::make_shared<Shared>(std::move(onFailure));
  const std::weak_ptr<Shared> weak = shared;
  PulseCaptureStream::Handlers handlers;
  handlers.onAudio = [weak](platform::PcmBuffer buffer) {
    const auto alive = weak.lock();
    if (!alive) return;
    auto piece = std::make_shared<platform::PcmBuffer>(std::move(buffer));
    alive->writer->queue().async([weak, piece] {
      if (const auto current = weak.lock()) current->deliver(*piece);
    });
  };
  handlers.onEnded = [weak](const std::string& reason) {
    if (const auto alive = weak.lock()) alive->fail(CaptureError::Code::interrupted, reason);
  };
  handlers.onUnusableAudio = [weak](const std::string& reason) {
    if (const auto alive = weak.lock()) alive->fail(CaptureError::Code::unsupportedFormat, reason);
  };

  std::shared_ptr<PulseCaptureStream> stream;
  try {
    stream = std::make_shared<PulseCaptureStream>(device, std::move(handlers));
  } catch (const PulseError& error) {
    // No server, no such source, or only a monitor: no microphone is connected.
    logger().error(error.what());
    throw CaptureError(device ? CaptureError::Code::deviceUnavailable : CaptureError::Code::couldNotStart);
  }
  shared->writer = std::make_shared<CaptureWriter>(file);
  std::shared_ptr<CaptureSessionRecording> recording(new CaptureSessionRecording(shared, stream));

  try {
    sessionQueue().sync([&stream] { stream->start(); });
  } catch (const PulseError& error) {
    logger().error(error.what());
    try {
      recording->stop();
    } catch (const std::exception&) {
      // The start failure is the one worth reporting.
    }
    throw CaptureError(CaptureError::Code::couldNotStart);
  }
  return recording;
}

CaptureSessionRecording::CaptureSessionRecording(std::shared_ptr<Shared> shared,
                                                 std::shared_ptr<PulseCaptureStream> stream)
    : shared_(std::move(shared)), stream_(std::move(stream)) {}

CaptureSessionRecording::~CaptureSessionRecording() {
  // An owner that never stopped still ends the stream; the writer completes the file.
  sessionQueue().async([stream = stream_] { stream->stop(); });
}

AudioLevels CaptureSessionRecording::levels() const {
  return {shared_->average.load(std::memory_order_relaxed), shared_->writer->takePeakLevel()};
}

void CaptureSessionRecording::stop() {
  {
    platform::MutexLock locked(shared_->stateLock);
    shared_->ended = true;
  }
  std::exception_ptr finishFailure;
  try {
    shared_->writer->finish();
  } catch (...) {
    finishFailure = std::current_exception();
  }
  sessionQueue().async([stream = stream_] { stream->stop(); });
  if (finishFailure) std::rethrow_exception(finishFailure);
}

platform::Uuid CaptureSessionRecording::addConsumer(Consumer consumer) {
  return shared_->writer->addConsumer(std::move(consumer));
}

void CaptureSessionRecording::removeConsumer(const platform::Uuid& id) {
  shared_->writer->removeConsumer(id);
}

bool CaptureSessionRecording::warmUp(platform::pulse::CaptureAuthorization authorization,
                                     std::function<void()> lookup) {
  if (authorization != platform::pulse::CaptureAuthorization::authorized) return false;
  sessionQueue().async(std::move(lookup));
  return true;
}

void CaptureSessionRecording::defaultWarmUpLookup() {
  const SystemInputDevices devices;
  devices.connected();
  devices.systemDefault();
}

}  // namespace quedra
