// A running recording as its owner sees it. Implementations are thread-safe.
#pragma once

#include <functional>
#include <span>

#include "Quedra/capture/AudioLevels.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

class AudioRecording {
 public:
  // Receives every converted 16 kHz mono buffer, on the capture thread.
  using Consumer = std::function<void(std::span<const float> samples)>;

  virtual ~AudioRecording() = default;
  virtual AudioLevels levels() const = 0;
  // Ends the recording; returns once the WAV file is complete. Throws on failure.
  virtual void stop() = 0;
  virtual platform::Uuid addConsumer(Consumer consumer) = 0;
  virtual void removeConsumer(const platform::Uuid& id) = 0;
};

}  // namespace quedra
