// The sink of one recording: converts every buffer it is given to 16 kHz mono float,
// appends it to a 16 kHz mono 16-bit WAV file, hands the same samples to every
// registered consumer, and keeps the loudest sample since the last level reading.
//
// Thread-safe. Buffers are meant to arrive on `queue()` (the capture queue), so that
// conversion, file writes and consumer calls of one recording happen one at a time in
// arrival order; level readings and consumer registrations may come from any thread.
// Consumers are called outside the writer's lock, on the thread that appends or
// finishes, so a consumer may add or remove consumers (itself included).
//
// Lifecycle: open from construction until `finish`; a finished writer ignores `append`
// and `finish` and never calls a consumer again. A writer destroyed unfinished still
// completes its file's header but converts nothing more.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Quedra/capture/AudioRecording.hpp"
#include "platform/audio/AudioFileWriter.hpp"
#include "platform/audio/AudioFormat.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/audio/PcmConverter.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/SerialQueue.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

class CaptureWriter {
 public:
  using Consumer = AudioRecording::Consumer;

  // The file on disk: WAV, 16000 Hz, one channel, 16-bit integer samples.
  static const platform::AudioFileSettings& fileSettings();
  // The processing format: 32-bit float, 16000 Hz, one channel, non-interleaved.
  static const platform::AudioFormat& format();

  // `samples` (in the processing format) as the file gives them back once read: the
  // 16-bit values the file's encoder makes of them, read as value / 32768.
  static std::vector<float> asWritten(std::span<const float> samples);

  // Creates the WAV file at `file`. Throws platform::AudioError (writeFailed) when it
  // cannot be created; no writer exists then.
  explicit CaptureWriter(const std::filesystem::path& file);
  ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // The capture queue "local.quedra.capture.samples", on which buffers are delivered.
  platform::SerialQueue& queue() { return queue_; }

  // Converts `buffer` (any rate, channel count and sample format), writes it and hands
  // the converted samples to the consumers. When the input format changes, the previous
  // converter's remaining samples are written and handed over first. Does nothing once
  // finished. Throws CaptureError(unsupportedFormat) for audio that cannot be converted,
  // platform::AudioError when the converter or the file fails; the writer stays open and
  // later buffers are processed normally.
  void append(const platform::PcmBuffer& buffer);

  // Registers a consumer under a new random id.
  platform::Uuid addConsumer(Consumer consumer);
  // Unregisters a consumer; an unknown id changes nothing. A consumer being called at
  // that moment still receives that one buffer, nothing after it.
  void removeConsumer(const platform::Uuid& id);

  // The loudest sample written since the previous reading, in decibels (-160 for
  // silence or nothing written, never below -160). Starts a new reading window.
  float takePeakLevel();

  // Writes the converter's remaining samples, hands them to the consumers and closes the
  // file; returns once every buffer queued before it has been written. Runs directly
  // when called on the capture queue, else waits for the queue. Throws the converter's
  // or the file's error; the file is closed and the writer finished either way.
  void finish();

 private:
  std::vector<platform::PcmBuffer> convert(const platform::PcmBuffer* buffer) QUEDRA_REQUIRES(lock_);
  std::optional<platform::PcmBuffer> runConverter(const platform::PcmBuffer* buffer) QUEDRA_REQUIRES(lock_);
  void drain();
  std::vector<Consumer> consumersSnapshot() const QUEDRA_REQUIRES(lock_);

  platform::Mutex lock_;
  std::unique_ptr<platform::AudioFileWriter> file_ QUEDRA_GUARDED_BY(lock_);
  std::unique_ptr<platform::PcmConverter> converter_ QUEDRA_GUARDED_BY(lock_);
  std::map<platform::Uuid, Consumer> consumers_ QUEDRA_GUARDED_BY(lock_);
  float windowPeak_ QUEDRA_GUARDED_BY(lock_) = 0;
  // Last, so that it is destroyed first: tasks still queued run while the rest lives.
  platform::SerialQueue queue_{"local.quedra.capture.samples"};
};

}  // namespace quedra
