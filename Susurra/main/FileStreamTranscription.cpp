/*
 * Drives one pass over a chunk stream: pull a chunk, transcribe it, shift its results by the
 * chunk's sample offset, signal the chunk as consumed, and repeat until the stream ends. Results
 * gather in one list that is sorted after the last chunk. Two scope guards cover the exits by
 * exception: one signals the chunk in hand, the other reports the finished state.
 */
#include "Susurra/main/FileStreamTranscription.hpp"

#include <algorithm>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/results/TranscriptionUtilities.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra::FileStreamTranscription {
namespace {

// Calls the chunk's completion signal once, however the chunk's handling ends.
class CompletionGuard {
 public:
  explicit CompletionGuard(std::function<void()> signal) : signal_(std::move(signal)) {}
  ~CompletionGuard() { fire(); }
  CompletionGuard(const CompletionGuard&) = delete;
  CompletionGuard& operator=(const CompletionGuard&) = delete;
  void fire() {
    if (!signal_) return;
    // The member is emptied before the call, so a later fire(), including the destructor's, finds
    // nothing to call. A moved-from std::function is not guaranteed to be empty, hence the
    // explicit null.
    auto signal = std::move(signal_);
    signal_ = nullptr;
    signal();
  }

 private:
  std::function<void()> signal_;
};

// Samples become seconds at 16 kHz: an offset of 480000 gives a shift of 30 s, so a result with
// seek time 2 s moves to 32 s and one without a seek time moves to 30 s. The results are changed
// in place.
void moveToFileTimeLine(const TranscriptionResults& results, std::int64_t offset) {
  const float shift = static_cast<float>(offset) / 16000.0f;
  for (const auto& result : results) {
    result->modifySegments([&](std::vector<TranscriptionSegment>& segments) {
      for (auto& segment : segments)
        segment = TranscriptionUtilities::updateSegmentTimingsByIndex(segment, offset);
    });
    result->setSeekTime(shift + result->seekTime().value_or(0.0f));
  }
}

}  // namespace

TranscriptionResults transcribe(FileChunkStream& stream, const std::optional<DecodingOptions>& options,
                                const ChunkTranscriber& transcribeChunk, const StateReporter& report,
                                std::stop_token stop) {
  if (options && !options->clipTimestamps.empty()) {
    throw WhisperError::transcriptionFailed(
        "clipTimestamps is not supported with AudioLoadingMode.incremental. Use .fullFile, or transcribe the "
        "desired range as a separate call.");
  }
  if (report) report(TranscriptionState::transcribing);
  struct FinishedReport {
    const StateReporter& report;
    ~FinishedReport() {
      if (report) report(TranscriptionState::finished);
    }
  } finished{report};

  TranscriptionResults all;
  while (true) {
    if (stop.stop_requested()) throw platform::CancellationError();
    std::optional<StreamedChunk> chunk = stream.next();
    if (!chunk) {
      // A producer stopped by the caller ends its stream early: not the end of the file.
      if (stop.stop_requested()) throw platform::CancellationError();
      break;
    }
    CompletionGuard completion(std::move(chunk->completionSignal));
    const std::int64_t offset = chunk->audioChunk.seekOffsetIndex;
    TranscriptionResults results = transcribeChunk(chunk->audioChunk.audioSamples, offset);
    moveToFileTimeLine(results, offset);
    all.insert(all.end(), results.begin(), results.end());
    completion.fire();
  }
  // A stable sort keeps chunk order among results with the same seek time.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a->seekTime().value_or(0.0f) < b->seekTime().value_or(0.0f);
  });
  return all;
}

}  // namespace susurra::FileStreamTranscription
