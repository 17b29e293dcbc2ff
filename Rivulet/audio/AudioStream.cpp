/*
 * Buffers incoming samples in one linear array and cuts chunks from it. A write places its block
 * under the writer lock, then the delivery loop takes complete chunks one by one, each under its
 * own lock, and runs the callback with no lock held. The valid samples are the first `writeIndex_`
 * elements of `buffer_`, and `bufferStartTime_` is the stream time of element 0, so a change to
 * the front of the array must adjust both. `temporaryChunkSize_` is the length of the next chunk
 * and stays below `chunkSize_` only while the ramp-up startup is growing.
 */
#include "Rivulet/audio/AudioStream.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace rivulet {
namespace {

// Rounds to the nearest sample, so a product that lands just under a whole number does not lose
// one.
std::int64_t samplesIn(double seconds, double sampleRate) { return std::llround(seconds * sampleRate); }

const char* describe(AudioStreamError::Code code) {
  switch (code) {
    case AudioStreamError::Code::bufferTooSmall:
      return "The audio stream's buffer is smaller than one chunk";
    case AudioStreamError::Code::invalidChunkSkip:
      return "The audio stream's chunk skip is out of range";
    case AudioStreamError::Code::invalidChunkDuration:
      return "The audio stream's chunk is shorter than one sample";
  }
  return "Audio stream error";
}

}  // namespace

AudioStreamError::AudioStreamError(Code code) : Error(describe(code)), code_(code) {}

AudioStream::AudioStream(const Settings& settings)
    : sampleRate_(settings.sampleRate),
      chunkDuration_(settings.chunkDuration),
      chunkSkip_(settings.chunkSkip.value_or(settings.chunkDuration)),
      chunkSize_(samplesIn(chunkDuration_, sampleRate_)),
      skipSize_(samplesIn(chunkSkip_, sampleRate_)),
      chunkingStrategy_(settings.chunkingStrategy) {
  using Code = AudioStreamError::Code;
  if (chunkSize_ < 1) throw AudioStreamError(Code::invalidChunkDuration);
  // A skip of at least one sample makes every full-length chunk consume something, which lets the
  // delivery loop end; a skip no longer than the chunk keeps the overlap from going negative.
  if (skipSize_ < 1 || skipSize_ > chunkSize_) throw AudioStreamError(Code::invalidChunkSkip);
  const std::int64_t capacity =
      samplesIn(settings.bufferCapacitySeconds.value_or(chunkDuration_ + chunkSkip_), sampleRate_);
  // With less room than one chunk, `writeIndex_` could never reach the length that completes it.
  if (capacity < chunkSize_) throw AudioStreamError(Code::bufferTooSmall);

  buffer_.assign(static_cast<std::size_t>(capacity), 0.0f);
  converter_.emplace(platform::AudioFormat::monoFloat(sampleRate_), false);
  const double start = settings.streamStartTime;
  switch (settings.startupStrategy) {
    case AudioStreamStartupStrategy::startSilent:
      // With a 1 s chunk and a 0.25 s skip at 16000 Hz, 12000 zeros count as already written and
      // the buffer starts 0.75 s before the stream, so 4000 real samples complete the first chunk.
      writeIndex_ = chunkSize_ - skipSize_;  // the zeroed buffer already holds the silent overlap
      temporaryChunkSize_ = chunkSize_;
      bufferStartTime_ = start - (chunkDuration_ - chunkSkip_);
      break;
    case AudioStreamStartupStrategy::rampUpChunkSize:
      temporaryChunkSize_ = skipSize_;
      bufferStartTime_ = start;
      break;
    case AudioStreamStartupStrategy::waitForFullChunk:
      temporaryChunkSize_ = chunkSize_;
      bufferStartTime_ = start;
      break;
  }
}

AudioStream::~AudioStream() = default;

void AudioStream::bind(Callback callback) {
  auto binding = std::make_shared<const Binding>(Binding{std::move(callback), false});
  platform::WriterLock lock(mutex_);
  binding_ = std::move(binding);
}

void AudioStream::bindDetached(Callback callback) {
  auto binding = std::make_shared<const Binding>(Binding{std::move(callback), true});
  platform::WriterLock lock(mutex_);
  binding_ = std::move(binding);
}

void AudioStream::unbind() {
  platform::WriterLock lock(mutex_);
  binding_.reset();
}

// Hands out a shared reference, so a callback being run stays alive even if it is replaced or
// unbound meanwhile.
std::shared_ptr<const AudioStream::Binding> AudioStream::binding() const {
  platform::ReaderLock lock(mutex_);
  return binding_;
}

bool AudioStream::hasNewChunk() const {
  platform::ReaderLock lock(mutex_);
  return writeIndex_ >= temporaryChunkSize_;
}

void AudioStream::write(const platform::PcmBuffer& buffer, std::optional<double> time) {
  const std::vector<float> samples = converter_->resampleBuffer(buffer);
  write(samples, time);
}

void AudioStream::write(std::span<const float> samples, std::optional<double> time) {
  if (samples.empty()) return;
  {
    platform::WriterLock lock(mutex_);
    place(samples, time);
  }
  deliver();
}

void AudioStream::place(std::span<const float> samples, std::optional<double> time) {
  const auto n = static_cast<std::int64_t>(samples.size());
  std::int64_t gap = 0;
  if (time) {
    // With the buffer starting at 0 s, 16000 samples held and a block of 1600 at 16000 Hz, the
    // expected end is 17600. A stamp of 1.2 s (19200) gives a gap of 1600 zeros; a stamp of 1.0 s
    // gives -1600 and overwrites the last 1600 samples.
    const std::int64_t expectedEnd = samplesIn(bufferStartTime_, sampleRate_) + writeIndex_ + n;
    gap = samplesIn(*time, sampleRate_) - expectedEnd;
  }
  if (gap < 0) {  // the block overwrites the newest buffered samples
    writeIndex_ += gap;
    // The block begins before the buffer does, so nothing buffered survives and the start time
    // moves back to the block's first sample.
    if (writeIndex_ < 0) {
      bufferStartTime_ -= static_cast<double>(-writeIndex_) / sampleRate_;
      writeIndex_ = 0;
    }
    gap = 0;
  }

  const auto capacity = static_cast<std::int64_t>(buffer_.size());
  float* data = buffer_.data();
  if (writeIndex_ + gap + n <= capacity) {
    std::fill(data + writeIndex_, data + writeIndex_ + gap, 0.0f);
    std::copy(samples.begin(), samples.end(), data + writeIndex_ + gap);
    writeIndex_ += gap + n;
    return;
  }
  // Keep only the newest `kept` of buffered samples, gap zeros and block, in that order.
  const std::int64_t kept =
      chunkingStrategy_ == AudioStreamChunkingStrategy::useMostRecent ? temporaryChunkSize_ : capacity;
  // Positive here, since the total exceeds the capacity and `kept` does not. With capacity 32000,
  // 30000 buffered, a gap of 1000 and a block of 4000, 3000 are dropped under the fixed skip:
  // 27000 old samples move to the front, followed by all the zeros and the whole block.
  const std::int64_t dropped = writeIndex_ + gap + n - kept;
  std::int64_t at = 0;
  if (dropped < writeIndex_) {
    std::memmove(data, data + dropped, static_cast<std::size_t>(writeIndex_ - dropped) * sizeof(float));
    at = writeIndex_ - dropped;
  }
  const std::int64_t zeros = std::max<std::int64_t>(writeIndex_ + gap - std::max(dropped, writeIndex_), 0);
  std::fill(data + at, data + at + zeros, 0.0f);
  at += zeros;
  // Above 0 only when the drop eats through the buffered samples and the gap into the block
  // itself, whose oldest samples are then left out.
  const std::int64_t firstSample = std::max<std::int64_t>(dropped - writeIndex_ - gap, 0);
  std::copy(samples.begin() + firstSample, samples.end(), data + at);
  writeIndex_ = kept;
  bufferStartTime_ += static_cast<double>(dropped) / sampleRate_;
}

// `count` must lie between 0 and `writeIndex_`. The ranges may overlap, hence memmove.
void AudioStream::discard(std::int64_t count) {
  std::memmove(buffer_.data(), buffer_.data() + count,
               static_cast<std::size_t>(writeIndex_ - count) * sizeof(float));
  writeIndex_ -= count;
  bufferStartTime_ += static_cast<double>(count) / sampleRate_;
}

AudioStream::Chunk AudioStream::takeChunk() {
  const std::int64_t length = temporaryChunkSize_;
  Chunk chunk;
  if (chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip) {
    chunk.samples.assign(buffer_.begin(), buffer_.begin() + length);
    chunk.chunkStartTime = bufferStartTime_;
    // A shorter ramp-up chunk removes nothing, so the next one starts at the same sample and is
    // one skip longer.
    if (length == chunkSize_) discard(skipSize_);
  } else {
    const std::int64_t first = writeIndex_ - length;
    chunk.samples.assign(buffer_.begin() + first, buffer_.begin() + writeIndex_);
    chunk.chunkStartTime = bufferStartTime_ + static_cast<double>(first) / sampleRate_;
    // Leaves exactly the overlap: with 20000 buffered, a chunk of 16000 and a skip of 4000, the
    // chunk covers 4000 to 20000, 8000 are discarded and 12000 stay.
    if (length == chunkSize_) discard(writeIndex_ - (chunkSize_ - skipSize_));
  }
  // The cap matters when the chunk is no multiple of the skip: 16000 with a skip of 6000 gives
  // lengths 6000, 12000, 16000.
  if (length < chunkSize_) temporaryChunkSize_ = std::min(chunkSize_, length + skipSize_);
  return chunk;
}

std::optional<AudioStream::Chunk> AudioStream::readChunkIfAvailable() {
  platform::WriterLock lock(mutex_);
  if (writeIndex_ < temporaryChunkSize_) return std::nullopt;
  return takeChunk();
}

void AudioStream::deliver() {
  // The binding is fetched before each chunk is taken, so once a callback unbinds, the remaining
  // chunks stay buffered instead of being lost.
  for (auto current = binding(); current; current = binding()) {
    std::optional<Chunk> chunk = readChunkIfAvailable();
    if (!chunk) return;
    if (!current->detached) {
      current->callback(std::move(chunk->samples), chunk->chunkStartTime);
      continue;
    }
    // The thread owns the chunk and a reference to the binding and touches nothing of the stream,
    // so it may outlive it. An exception leaving the thread function would end the process.
    std::thread([current, chunk = std::move(*chunk)]() mutable {
      try {
        current->callback(std::move(chunk.samples), chunk.chunkStartTime);
      } catch (...) {
        // A detached callback has no caller to report to.
      }
    }).detach();
  }
}

}  // namespace rivulet
