/*
 * Loads an audio file on a thread of its own and streams it as chunks cut by VADAudioChunker. open
 * checks the settings, links stream, controller and stop source, and starts the Producer. The
 * Producer fills a sample buffer, cuts it, asks for a slot before each chunk it yields, then drops
 * the samples handed out and refills. The consumer's completion signal gives a slot back, which
 * bounds the chunks in flight. When the stream terminates, a stop request and a wake-up through
 * the controller let the Producer leave.
 */
#include "Susurra/audio/IncrementalFileStream.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "Susurra/audio/AudioFileLoader.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/vad/VADAudioChunker.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {

namespace {

constexpr std::int64_t kWindowPadding = 16000;

void checkCancellation(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

class Producer {
 public:
  Producer(std::filesystem::path path, IncrementalFileStream::Settings settings,
           std::shared_ptr<IncrementalLoadController> controller,
           StreamContinuation<IncrementalFileChunk> continuation, std::stop_token stop)
      : path_(std::move(path)),
        settings_(std::move(settings)),
        controller_(std::move(controller)),
        continuation_(std::move(continuation)),
        stop_(std::move(stop)) {}

  void run() {
    try {
      produce();
      continuation_.finish();
    } catch (const platform::CancellationError&) {
      // A cancelled load ends the stream like a finished one, with no error and no log line.
      continuation_.finish();
    } catch (const std::exception& error) {
      tallow::Logging::error("Error loading audio file incrementally: " + std::string(error.what()));
      continuation_.finish(std::current_exception());
    }
  }

 private:
  void produce() {
    AudioFileLoader loader(path_, settings_.channelMode, 0, std::nullopt,
                           Constants::defaultAudioReadFrameSize);
    const VADAudioChunker chunker(kWindowPadding, settings_.vad);
    checkCancellation(stop_);
    // Steps count frames at the file's own rate, whereas buffer_ and maxChunkLength count output
    // samples. At least one frame per step keeps fill moving even for a tiny duration.
    const double stepFrames = std::max(1.0, std::floor(settings_.chunkDurationSeconds * loader.sampleRate()));
    std::int64_t readFrame = loader.startFrame();
    const auto fullyRead = [&] { return readFrame >= loader.endFrame(); };
    const auto fill = [&] {
      while (static_cast<std::int64_t>(buffer_.size()) <= settings_.maxChunkLength && !fullyRead()) {
        const double remaining = static_cast<double>(loader.endFrame() - readFrame);
        // The minimum is taken as doubles before the cast, so a huge chunk duration is cut to the
        // frames left instead of overflowing.
        const auto next = readFrame + static_cast<std::int64_t>(std::min(stepFrames, remaining));
        loader.loadUntil(next, buffer_);
        readFrame = next;
      }
    };

    fill();
    while (!buffer_.empty()) {
      const auto chunks = chunker.chunkAll(buffer_, settings_.maxChunkLength);
      const std::size_t count = handOutCount(chunks, fullyRead());
      std::int64_t consumedEnd = 0;
      for (std::size_t index = 0; index < count; ++index) {
        checkCancellation(stop_);
        controller_->requestChunkSlot();
        // The wait for a slot may have ended because the stream was terminated, so the token is
        // tested again before yielding.
        checkCancellation(stop_);
        const auto& chunk = chunks[index];
        consumedEnd = chunk.seekOffsetIndex + static_cast<std::int64_t>(chunk.audioSamples.size());
        yield(chunk);
      }
      if (fullyRead()) return;
      // With a limit of 480000 and 500000 samples buffered, a chunk from 0 to 470000 goes out,
      // while one starting at 470000 waits, as 470000 + 480000 exceeds 500000. The 30000 samples
      // left are cut again with more audio behind them, and bufferOffset_ grows by 470000 to keep
      // file indices right.
      buffer_.erase(buffer_.begin(), buffer_.begin() + consumedEnd);
      bufferOffset_ += consumedEnd;
      checkCancellation(stop_);
      fill();
    }
  }

  // Everything at the end of the file; before it, the leading chunks that could not grow
  // with more audio (a whole window of buffered samples lies from their start on).
  std::size_t handOutCount(const std::vector<AudioChunk>& chunks, bool atEnd) const {
    if (atEnd) return chunks.size();
    std::size_t count = 0;
    while (count < chunks.size() && chunks[count].seekOffsetIndex + settings_.maxChunkLength <=
                                        static_cast<std::int64_t>(buffer_.size())) {
      ++count;
    }
    return count;
  }

  void yield(const AudioChunk& chunk) {
    // Shared by all copies of the signal, so that together they free one slot.
    auto once = std::make_shared<std::atomic<bool>>(false);
    IncrementalFileChunk piece;
    piece.audioChunk = AudioChunk{bufferOffset_ + chunk.seekOffsetIndex, chunk.audioSamples};
    piece.completionSignal = [controller = controller_, once] {
      // A second signal for the same chunk would free another chunk's slot.
      if (!once->exchange(true)) controller->signalChunkConsumed();
    };
    continuation_.yield(std::move(piece));
  }

  std::filesystem::path path_;
  IncrementalFileStream::Settings settings_;
  std::shared_ptr<IncrementalLoadController> controller_;
  StreamContinuation<IncrementalFileChunk> continuation_;
  std::stop_token stop_;
  std::vector<float> buffer_;      // read and not yet handed out
  std::int64_t bufferOffset_ = 0;  // the file index of buffer_[0]
};

}  // namespace

IncrementalFileStream IncrementalFileStream::open(const std::filesystem::path& path, Settings settings) {
  if (!std::isfinite(settings.chunkDurationSeconds) || settings.chunkDurationSeconds <= 0) {
    throw WhisperError::loadAudioFailed("Incremental chunk duration must be greater than 0");
  }
  if (settings.maxBufferedChunks < 1) {
    throw WhisperError::loadAudioFailed("Incremental chunk buffer size must be greater than 0");
  }
  // A shorter chunk than the chunker's padding may leave a full buffer with nothing to hand out.
  if (settings.maxChunkLength <= kWindowPadding) {
    throw WhisperError::loadAudioFailed("Incremental chunk length must be greater than 16000 samples");
  }
  std::error_code error;
  // The error_code overload returns false on a failed lookup instead of throwing filesystem_error,
  // so that case ends in the same error as a missing file.
  if (!std::filesystem::exists(path, error)) {
    throw WhisperError::loadAudioFailed("Audio file not found at path: " + path.string());
  }
  auto controller = std::make_shared<IncrementalLoadController>(settings.maxBufferedChunks);
  auto [stream, continuation] = ThrowingStream<IncrementalFileChunk>::make();
  std::stop_source stop;
  // Set before the thread starts. The stop request comes before the wake-up, so that a producer
  // released from its wait finds the stop already requested.
  continuation.setOnTermination([stop, controller]() mutable {
    stop.request_stop();
    controller->resumeWaitingProducers();
  });
  IncrementalFileStream result(std::move(stream), controller);
  result.producer_ =
      std::thread([producer = Producer(path, std::move(settings), controller, std::move(continuation),
                                       stop.get_token())]() mutable { producer.run(); });
  return result;
}

IncrementalFileStream::~IncrementalFileStream() {
  // Cancelled before the join, since a producer still waiting for a slot could otherwise keep the
  // join waiting for good.
  stream_.cancel();
  if (producer_.joinable()) producer_.join();
}

}  // namespace susurra
