/*
 * Keeps the samples and energy entries of a live capture behind one mutex. Appending measures the
 * new buffer against earlier entries, then takes the callback and progress text out of the locked
 * block to use them afterwards. Readers get copies, so a later append or purge cannot disturb what
 * they hold. Purging shortens the samples alone, so afterwards the energy entries no longer line
 * up with sample positions.
 */
#include "Susurra/audio/LiveAudioBuffer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "Tallow/core/Logging.hpp"

namespace susurra {

namespace {

// The shortest text that reads back as the same float, with ".0" on whole numbers.
std::string describe(float value) {
  char text[32];
  // Nine significant digits are enough for any finite float, so the loop ends with an exact text;
  // 0.1f already stops at one digit. NaN equals nothing, runs through all nine and still prints as
  // nan.
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  std::string result = text;
  // The letters catch an exponent, nan and inf, which must not get a suffix: 3 becomes "3.0",
  // while "1e+10" stays.
  if (result.find_first_of(".eni") == std::string::npos) result += ".0";
  return result;
}

std::string describe(const AudioEnergy& energy) {
  return "(" + describe(energy.rel) + ", " + describe(energy.avg) + ", " + describe(energy.max) + ", " +
         describe(energy.min) + ")";
}

}  // namespace

void LiveAudioBuffer::processBuffer(const std::vector<float>& samples) {
  Callback callback;
  std::optional<std::string> progress;
  {
    platform::MutexLock locked(mutex_);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    std::optional<float> reference;
    // The size test keeps the unsigned subtraction from wrapping. With 25 entries the scan covers
    // indexes 5 to 24; the new buffer is not yet among them, so it is never its own reference.
    const std::size_t from = energies_.size() > kReferenceBuffers ? energies_.size() - kReferenceBuffers : 0;
    for (std::size_t index = from; index < energies_.size(); ++index) {
      reference = std::min(reference.value_or(energies_[index].avg), energies_[index].avg);
    }
    // The first buffer of a recording has no reference: +infinity, which gives rel 0.
    const float rel = EnergyMeter::calculateRelativeEnergy(
        samples, reference.value_or(std::numeric_limits<float>::infinity()));
    const auto levels = EnergyMeter::calculateEnergy(samples);
    energies_.push_back({rel, levels.avg, levels.max, levels.min});
    // Copied under the lock, so another thread may replace the callback meanwhile; this buffer
    // still goes to the one that was set here.
    callback = callback_;
    // Widened first because the product of two ints can overflow. The defaults give 1600 × 20 =
    // 32000, so from an empty start buffers of 1600 samples log on the 20th, 40th and so on.
    const auto period = static_cast<std::int64_t>(minBufferLength_) * relativeEnergyWindow_;
    if (static_cast<std::int64_t>(samples_.size()) % period == 0) {
      progress = "Current audio size: " + std::to_string(samples_.size()) +
                 " samples, most recent buffer: " + std::to_string(samples.size()) +
                 " samples, most recent energy: " + describe(energies_.back());
    }
  }
  if (callback) callback(samples);
  if (progress) tallow::Logging::debug(*progress);
}

void LiveAudioBuffer::clear() {
  platform::MutexLock locked(mutex_);
  samples_.clear();
  energies_.clear();
}

void LiveAudioBuffer::purge(std::int64_t keepingLast) {
  platform::MutexLock locked(mutex_);
  // Clamped before the cast, since a negative count would turn into a huge unsigned one and remove
  // nothing. With 5000 samples, keeping 1600 drops the first 3400.
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(keepingLast, 0));
  if (keep >= samples_.size()) return;
  samples_.erase(samples_.begin(), samples_.end() - static_cast<std::ptrdiff_t>(keep));
}

std::vector<float> LiveAudioBuffer::samples() const {
  platform::MutexLock locked(mutex_);
  return samples_;
}

std::size_t LiveAudioBuffer::sampleCount() const {
  platform::MutexLock locked(mutex_);
  return samples_.size();
}

std::vector<AudioEnergy> LiveAudioBuffer::energies() const {
  platform::MutexLock locked(mutex_);
  return energies_;
}

std::vector<float> LiveAudioBuffer::relativeEnergy() const {
  platform::MutexLock locked(mutex_);
  std::vector<float> result;
  result.reserve(energies_.size());
  for (const auto& energy : energies_) result.push_back(energy.rel);
  return result;
}

LiveAudioBuffer::Callback LiveAudioBuffer::callback() const {
  platform::MutexLock locked(mutex_);
  return callback_;
}

void LiveAudioBuffer::setCallback(Callback callback) {
  platform::MutexLock locked(mutex_);
  callback_ = std::move(callback);
}

int LiveAudioBuffer::relativeEnergyWindow() const {
  platform::MutexLock locked(mutex_);
  return relativeEnergyWindow_;
}

void LiveAudioBuffer::setRelativeEnergyWindow(int window) {
  platform::MutexLock locked(mutex_);
  // At least 1, as this is a factor of the period that processBuffer divides by.
  relativeEnergyWindow_ = std::max(window, 1);
}

int LiveAudioBuffer::minBufferLength() const {
  platform::MutexLock locked(mutex_);
  return minBufferLength_;
}

void LiveAudioBuffer::setMinBufferLength(int length) {
  platform::MutexLock locked(mutex_);
  minBufferLength_ = std::max(length, 1);
}

bool LiveAudioBuffer::isInputSuppressed() const {
  platform::MutexLock locked(mutex_);
  return inputSuppressed_;
}

void LiveAudioBuffer::setInputSuppressed(bool suppressed) {
  platform::MutexLock locked(mutex_);
  inputSuppressed_ = suppressed;
}

}  // namespace susurra
