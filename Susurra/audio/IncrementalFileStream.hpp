// A file loaded as a stream of silence-cut chunks while a producer thread keeps reading
// it. The producer reads a step of the file at a time into its buffer, cuts the buffer
// with the silence chunker, hands out every chunk that more audio could no longer change
// and keeps the rest for the next pass; at the end of the file it hands out everything
// left. Consecutive chunks join without gap or overlap. The consumer owns the stream:
// one thread takes chunks with `next`, any thread may `cancel`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/audio/IncrementalFileChunk.hpp"
#include "Susurra/audio/IncrementalLoadController.hpp"
#include "Susurra/audio/ThrowingStream.hpp"
#include "Susurra/vad/EnergyVAD.hpp"

namespace susurra {

class IncrementalFileStream {
 public:
  struct Settings {
    ChannelMode channelMode = ChannelMode::sumChannels();
    double chunkDurationSeconds = AudioLoadingMode::defaultChunkDurationSeconds;
    int maxBufferedChunks = AudioLoadingMode::defaultMaxBufferedChunks;
    std::int64_t maxChunkLength = 480000;
    std::shared_ptr<const VoiceActivityDetector> vad;  // null: the default energy detector
  };

  // Starts the producer. Throws WhisperError(loadAudioFailed) for invalid settings or a
  // missing file, as AudioProcessor::loadFileIncrementally documents.
  static IncrementalFileStream open(const std::filesystem::path& path, Settings settings);

  IncrementalFileStream(IncrementalFileStream&& other) noexcept = default;
  IncrementalFileStream& operator=(IncrementalFileStream&&) = delete;
  IncrementalFileStream(const IncrementalFileStream&) = delete;
  IncrementalFileStream& operator=(const IncrementalFileStream&) = delete;
  // Cancels and waits for the producer.
  ~IncrementalFileStream();

  // The next chunk, waiting for the producer; nothing at the end. Throws the producer's
  // failure (opening, reading or converting the file) after the chunks before it.
  std::optional<IncrementalFileChunk> next() { return stream_.next(); }

  // Stops the load: the producer is cancelled (and woken when it waits for a slot), chunks
  // not yet taken are dropped and `next` returns nothing.
  void cancel() { stream_.cancel(); }

  // The slot bookkeeping, for watching the bound.
  const IncrementalLoadController& controller() const { return *controller_; }

 private:
  IncrementalFileStream(ThrowingStream<IncrementalFileChunk> stream,
                        std::shared_ptr<IncrementalLoadController> controller)
      : stream_(std::move(stream)), controller_(std::move(controller)) {}

  ThrowingStream<IncrementalFileChunk> stream_;
  std::shared_ptr<IncrementalLoadController> controller_;
  std::thread producer_;
};

}  // namespace susurra
