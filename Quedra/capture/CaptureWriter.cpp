/*
 * Turns captured buffers into 16 kHz mono float and passes the result to the file, the peak window
 * and the consumers. append and drain share one pattern: under lock_ they convert, write and copy
 * the consumer list, and once unlocked they call the consumers. convert picks or replaces the
 * converter and runConverter runs it, a null buffer meaning that the input has ended. finish
 * brings drain onto the queue, behind the buffers already waiting there. file_ doubles as the open
 * flag: once drain resets it, append and drain return at once.
 */
#include "Quedra/capture/CaptureWriter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/ConvertToEnd.hpp"
#include "platform/audio/AudioError.hpp"

namespace quedra {
namespace {

using platform::PcmBuffer;
using platform::PcmConverter;

constexpr double kRate = 16000;
// Serves twice: as headroom in outputBuffer and as the piece size when a converter is flushed.
constexpr std::size_t kSpareFrames = 1024;
constexpr float kSilentLevel = -160;

float peakOf(const PcmBuffer& buffer) {
  float peak = 0;
  // A NaN sample fails the comparison in std::max and leaves the peak as it was.
  for (const float sample : buffer.floatSamples(0)) peak = std::max(peak, std::fabs(sample));
  return peak;
}

PcmBuffer outputBuffer(double frames) {
  // Room for every frame the input can yield plus what the resampler still holds.
  const double capacity = std::ceil(frames) + kSpareFrames;
  // Written as a negated test so that NaN is refused too. 480 frames at 48000 Hz yield 160, hence
  // a capacity of 1184.
  if (!(capacity < 4294967296.0)) throw CaptureError(CaptureError::Code::unsupportedFormat);
  try {
    return PcmBuffer(CaptureWriter::format(), static_cast<std::size_t>(capacity));
  } catch (const std::bad_alloc&) {
    throw CaptureError(CaptureError::Code::unsupportedFormat);
  }
}

std::unique_ptr<PcmConverter> converterFrom(const platform::AudioFormat& input) {
  try {
    return std::make_unique<PcmConverter>(input, CaptureWriter::format());
  } catch (const platform::AudioError&) {
    throw CaptureError(CaptureError::Code::unsupportedFormat);
  }
}

}  // namespace

const platform::AudioFileSettings& CaptureWriter::fileSettings() {
  static const platform::AudioFileSettings settings{platform::AudioFileType::wav, kRate, 1,
                                                    platform::SampleFormat::int16};
  return settings;
}

std::vector<float> CaptureWriter::asWritten(std::span<const float> samples) {
  std::vector<float> written(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The file's encoder, clipping: NaN is written as silence; the sample is scaled to 32
    // bits, rounded to nearest, clipped and cut to its upper 16 bits.
    const float scaled = std::isnan(samples[i]) ? 0.0f : samples[i] * 2147483648.0f;
    // 2147483647.0f rounds to 2147483648.0f, so whatever passes both tests fits into 32 bits.
    const std::int32_t wide = scaled >= 2147483647.0f    ? std::numeric_limits<std::int32_t>::max()
                              : scaled <= -2147483648.0f ? std::numeric_limits<std::int32_t>::min()
                                                         : static_cast<std::int32_t>(std::lrintf(scaled));
    // 0.5 becomes 1073741824, then 16384, and reads back as 0.5; 1.0 is clipped to 2147483647,
    // then 32767, and reads back just below 1.
    written[i] = static_cast<float>(wide >> 16) * (1.0f / 32768.0f);
  }
  return written;
}

const platform::AudioFormat& CaptureWriter::format() {
  static const platform::AudioFormat format = platform::AudioFormat::monoFloat(kRate);
  return format;
}

CaptureWriter::CaptureWriter(const std::filesystem::path& file)
    : file_(std::make_unique<platform::AudioFileWriter>(file, fileSettings())) {}

CaptureWriter::~CaptureWriter() = default;

void CaptureWriter::append(const PcmBuffer& buffer) {
  std::vector<PcmBuffer> converted;
  std::vector<Consumer> consumers;
  {
    platform::MutexLock locked(lock_);
    if (!file_) return;
    converted = convert(&buffer);
    // Writing comes before the peak and the consumers, so when a write throws, this buffer's
    // samples reach neither.
    for (const auto& piece : converted) file_->write(piece);
    for (const auto& piece : converted) windowPeak_ = std::max(windowPeak_, peakOf(piece));
    if (!converted.empty()) consumers = consumersSnapshot();
  }
  for (const auto& piece : converted) {
    for (const auto& consumer : consumers) consumer(piece.floatSamples());
  }
}

std::vector<PcmBuffer> CaptureWriter::convert(const PcmBuffer* buffer) {
  std::vector<PcmBuffer> converted;
  if (buffer && (!converter_ || converter_->inputFormat() != buffer->format())) {
    // Built first: if the new format is refused, the old converter stays in place with what it
    // holds.
    auto replacement = converterFrom(buffer->format());
    // The old converter still holds the end of the previous format's audio: write it
    // out before switching, so that a format change loses no samples.
    if (converter_) {
      if (auto tail = runConverter(nullptr)) converted.push_back(std::move(*tail));
    }
    converter_ = std::move(replacement);
  }
  // No buffer has ever arrived, so there is nothing to flush.
  if (!converter_) return converted;
  if (auto piece = runConverter(buffer)) converted.push_back(std::move(*piece));
  return converted;
}

std::optional<PcmBuffer> CaptureWriter::runConverter(const PcmBuffer* buffer) {
  // Flushing: everything the converter still holds, however long its tail.
  if (!buffer) return convertToEnd(*converter_, nullptr, kSpareFrames);
  PcmBuffer output = outputBuffer(kRate / converter_->inputFormat().sampleRate * buffer->frameLength());
  bool handedOver = false;
  converter_->convert(output, [&](const PcmBuffer*& next) {
    // noDataNow, unlike endOfStream, leaves the stream open, so the resampler carries its state
    // into the next buffer.
    if (handedOver) return PcmConverter::InputStatus::noDataNow;
    handedOver = true;
    next = buffer;
    return PcmConverter::InputStatus::haveData;
  });
  if (output.frameLength() == 0) return std::nullopt;
  return output;
}

// A copy, because the consumers are called after unlocking, when consumers_ may change.
std::vector<CaptureWriter::Consumer> CaptureWriter::consumersSnapshot() const {
  std::vector<Consumer> snapshot;
  snapshot.reserve(consumers_.size());
  for (const auto& [id, consumer] : consumers_) snapshot.push_back(consumer);
  return snapshot;
}

platform::Uuid CaptureWriter::addConsumer(Consumer consumer) {
  const auto id = platform::Uuid::random();
  platform::MutexLock locked(lock_);
  consumers_.emplace(id, std::move(consumer));
  return id;
}

void CaptureWriter::removeConsumer(const platform::Uuid& id) {
  platform::MutexLock locked(lock_);
  consumers_.erase(id);
}

float CaptureWriter::takePeakLevel() {
  platform::MutexLock locked(lock_);
  const float peak = std::exchange(windowPeak_, 0.0f);
  if (!(peak > 0)) return kSilentLevel;
  // A peak of 0.5 gives about -6 dB.
  return std::max(20 * std::log10(peak), kSilentLevel);
}

void CaptureWriter::finish() {
  // A task of this serial queue that waited in sync would wait for itself.
  if (queue_.isCurrent()) {
    drain();
  } else {
    queue_.sync([this] { drain(); });
  }
}

void CaptureWriter::drain() {
  std::vector<PcmBuffer> tail;
  std::vector<Consumer> consumers;
  std::exception_ptr failure;
  {
    platform::MutexLock locked(lock_);
    if (!file_) return;
    try {
      tail = convert(nullptr);
      for (const auto& piece : tail) file_->write(piece);
      if (!tail.empty()) consumers = consumersSnapshot();
    } catch (...) {
      failure = std::current_exception();
      // A tail that was not fully written is withheld from the consumers.
      tail.clear();
    }
    // Closing is tried even after a failed flush; the first error is the one reported.
    try {
      file_->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    file_.reset();
    converter_.reset();
  }
  for (const auto& piece : tail) {
    for (const auto& consumer : consumers) consumer(piece.floatSamples());
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quedra
