// The growing record of a live capture: every 16 kHz sample since the last start, one
// energy entry per captured buffer, the buffer callback and the meter's settings.
// Thread-safe: the capture thread appends while other threads read and purge; the buffer
// callback runs outside the lock, so it may read the buffer back.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Susurra/audio/EnergyMeter.hpp"
#include "platform/core/Mutex.hpp"

namespace susurra {

class LiveAudioBuffer {
 public:
  using Callback = std::function<void(const std::vector<float>& samples)>;

  // The reference level of a buffer is the quietest of this many previous ones.
  static constexpr std::size_t kReferenceBuffers = 20;

  // Appends one captured buffer: its samples, then its energy entry, whose `rel` is
  // relative to the quietest `avg` of the previous 20 entries. Calls the callback with the
  // samples, and logs the progress line every minBufferLength × relativeEnergyWindow
  // samples.
  void processBuffer(const std::vector<float>& samples);

  // Empties samples and energies.
  void clear();
  // Removes the oldest samples until `keepingLast` remain (a negative count as 0);
  // energies stay.
  void purge(std::int64_t keepingLast);

  std::vector<float> samples() const;
  std::size_t sampleCount() const;
  std::vector<AudioEnergy> energies() const;
  std::vector<float> relativeEnergy() const;

  Callback callback() const;
  void setCallback(Callback callback);

  // Both at least 1: smaller values are raised to 1. minBufferLength fits 32 bits.
  int relativeEnergyWindow() const;
  void setRelativeEnergyWindow(int window);
  int minBufferLength() const;
  void setMinBufferLength(int length);

  bool isInputSuppressed() const;
  void setInputSuppressed(bool suppressed);

 private:
  mutable platform::Mutex mutex_;
  std::vector<float> samples_ QUEDRA_GUARDED_BY(mutex_);
  std::vector<AudioEnergy> energies_ QUEDRA_GUARDED_BY(mutex_);
  Callback callback_ QUEDRA_GUARDED_BY(mutex_);
  int relativeEnergyWindow_ QUEDRA_GUARDED_BY(mutex_) = 20;
  int minBufferLength_ QUEDRA_GUARDED_BY(mutex_) = 1600;
  bool inputSuppressed_ QUEDRA_GUARDED_BY(mutex_) = false;
};

}  // namespace susurra
