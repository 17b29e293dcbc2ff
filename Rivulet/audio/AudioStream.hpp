// Turns an irregular flow of audio into fixed-length, possibly overlapping chunks of mono
// float samples, each with the stream time of its first sample.
//
// A bound callback receives, on the writing thread, every chunk a write completes; without
// one, chunks wait (within the buffer's capacity) for readChunkIfAvailable. The buffer is
// allocated once with its full capacity. Thread-safe: writes, reads, binding and
// unbinding may come from any thread; callbacks run outside the stream's lock, so they
// may use the stream themselves.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/Error.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

enum class AudioStreamChunkingStrategy {
  useFixedSkip,   // chunks start exactly one skip apart; nothing is skipped while the buffer keeps up
  useMostRecent,  // each chunk ends at the newest sample; audio beyond one skip between chunks is dropped
};

enum class AudioStreamStartupStrategy {
  startSilent,       // the first chunk comes after one skip, led by silence
  rampUpChunkSize,   // chunks grow by one skip until they reach the chunk size
  waitForFullChunk,  // the first chunk comes once a whole chunk is buffered
};

class AudioStreamError : public Error {
 public:
  enum class Code { bufferTooSmall, invalidChunkSkip, invalidChunkDuration };
  explicit AudioStreamError(Code code);
  Code code() const noexcept { return code_; }

 private:
  Code code_;
};

class AudioStream {
 public:
  struct Settings {
    double chunkDuration = 1.0;         // seconds
    std::optional<double> chunkSkip{};  // seconds; absent: no overlap
    double streamStartTime = 0;         // stream time of the first sample
    AudioStreamChunkingStrategy chunkingStrategy = AudioStreamChunkingStrategy::useFixedSkip;
    AudioStreamStartupStrategy startupStrategy = AudioStreamStartupStrategy::waitForFullChunk;
    double sampleRate = 16000;
    std::optional<double> bufferCapacitySeconds{};  // absent: one chunk plus one skip
  };

  struct Chunk {
    std::vector<float> samples;
    double chunkStartTime = 0;
  };

  // May throw; an exception ends the write that delivered the chunk (the chunk is consumed).
  using Callback = std::function<void(std::vector<float> chunk, double chunkStartTime)>;

  // Throws AudioStreamError: invalidChunkDuration when the chunk is under one sample,
  // invalidChunkSkip when the skip is under one sample or longer than the chunk,
  // bufferTooSmall when the capacity is under one chunk (checked in that order).
  explicit AudioStream(const Settings& settings);
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Replaces the callback; chunks go to it from the next delivery on.
  void bind(Callback callback);
  // Each chunk goes to its own detached thread: writes never wait for the callback, and
  // callbacks may overlap and finish in any order. Exceptions they throw are dropped.
  void bindDetached(Callback callback);
  void unbind();

  // Appends mono samples at the stream's rate. `time`, when given, is the stream time at
  // which the block ends: a later stamp inserts silence for the gap, an earlier one makes
  // the block overwrite the newest buffered samples. Oldest audio beyond the capacity is
  // dropped. Then every complete chunk goes to the bound callback (whose exception this
  // rethrows). An empty block does nothing.
  void write(std::span<const float> samples, std::optional<double> time = std::nullopt);
  // Converts the buffer to the stream's format first (AudioConverter::resampleBuffer;
  // its AudioConverterError leaves the stream unchanged).
  void write(const platform::PcmBuffer& buffer, std::optional<double> time = std::nullopt);

  // The next complete chunk, taken from the buffer; nullopt when none is complete.
  std::optional<Chunk> readChunkIfAvailable();
  // Calls `body(samples, chunkStartTime)` with the next complete chunk and returns its
  // result; nullopt (and no call) when none is complete.
  template <typename Body>
  auto withChunkIfAvailable(Body&& body)
      -> std::optional<std::invoke_result_t<Body, std::vector<float>&, double>> {
    std::optional<Chunk> chunk = readChunkIfAvailable();
    if (!chunk) return std::nullopt;
    return body(chunk->samples, chunk->chunkStartTime);
  }

  bool hasNewChunk() const;
  double sampleRate() const { return sampleRate_; }
  double chunkDuration() const { return chunkDuration_; }
  double chunkSkip() const { return chunkSkip_; }
  double chunkOverlap() const { return chunkDuration_ - chunkSkip_; }
  std::int64_t chunkSize() const { return chunkSize_; }
  std::int64_t skipSize() const { return skipSize_; }
  std::int64_t overlapSize() const { return chunkSize_ - skipSize_; }
  std::int64_t bufferCapacity() const {
    platform::ReaderLock lock(mutex_);
    return static_cast<std::int64_t>(buffer_.size());
  }
  AudioStreamChunkingStrategy chunkingStrategy() const { return chunkingStrategy_; }

 private:
  struct Binding {
    Callback callback;
    bool detached = false;
  };

  void place(std::span<const float> samples, std::optional<double> time) QUEDRA_REQUIRES(mutex_);
  // REQUIRES: writeIndex_ >= temporaryChunkSize_.
  Chunk takeChunk() QUEDRA_REQUIRES(mutex_);
  void discard(std::int64_t count) QUEDRA_REQUIRES(mutex_);
  void deliver();
  std::shared_ptr<const Binding> binding() const;

  const double sampleRate_;
  const double chunkDuration_;
  const double chunkSkip_;
  const std::int64_t chunkSize_;
  const std::int64_t skipSize_;
  const AudioStreamChunkingStrategy chunkingStrategy_;
  std::optional<AudioConverter> converter_;  // set once the settings are valid

  mutable platform::SharedMutex mutex_;
  std::vector<float> buffer_ QUEDRA_GUARDED_BY(mutex_);  // fixed capacity
  std::int64_t writeIndex_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::int64_t temporaryChunkSize_ QUEDRA_GUARDED_BY(mutex_) = 0;
  double bufferStartTime_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::shared_ptr<const Binding> binding_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
