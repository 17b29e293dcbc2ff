// Transcription of sample arrays: direct, chunked at silences, and in batches.
#include <algorithm>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/main/BatchRunner.hpp"
#include "Susurra/main/Susurra.hpp"
#include "Susurra/results/TranscriptionUtilities.hpp"
#include "Susurra/transcription/TranscribeTask.hpp"
#include "Susurra/vad/VADAudioChunker.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

using tallow::Logging;

// Moves every reported segment by `offset` samples before passing the list on.
SegmentDiscoveryCallback rebased(SegmentDiscoveryCallback reporter, std::int64_t offset) {
  // A null reporter comes back null, so callers can still test it, and an offset of zero or below
  // comes back unwrapped. A negative offset therefore means no shift, not a shift backwards.
  if (!reporter || offset <= 0) return reporter;
  // The lambda owns its reporter and shifts copies, so the list it is handed stays as it was for
  // whoever else reads it.
  return [reporter = std::move(reporter), offset](const std::vector<TranscriptionSegment>& segments) {
    std::vector<TranscriptionSegment> moved;
    moved.reserve(segments.size());
    for (const auto& segment : segments) {
      moved.push_back(TranscriptionUtilities::updateSegmentTimingsByIndex(segment, offset));
    }
    reporter(moved);
  };
}

void logResults(const std::optional<DecodingOptions>& options, const TranscriptionResults& results) {
  if (!options || !options->verbose) return;
  Logging::info("Total Transcription Results:", results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    Logging::debug("[Result " + std::to_string(i) + "]");
    results[i]->logSegments();
  }
}

}  // namespace

TranscriptionResults Susurra::transcribe(const std::vector<float>& audioArray,
                                         const std::optional<DecodingOptions>& decodeOptions,
                                         const TranscriptionCallback& callback,
                                         const SegmentDiscoveryCallback& segmentCallback,
                                         std::stop_token stop) {
  return transcribe(audioArray, 0, decodeOptions, callback, segmentCallback, stop);
}

// The offset is the place of the first sample within longer audio. It reaches only the segment
// reports: results returned from here are not shifted by it, so a caller wanting absolute times
// must add it.
TranscriptionResults Susurra::transcribe(const std::vector<float>& audioArray, std::int64_t audioArrayOffset,
                                         const std::optional<DecodingOptions>& decodeOptions,
                                         const TranscriptionCallback& callback,
                                         const SegmentDiscoveryCallback& segmentCallback,
                                         std::stop_token stop) {
  const std::int64_t window = windowSamples();
  TranscriptionResults results;
  // An array of exactly one window goes the direct way: with a window of 480000 samples, 480000
  // runs whole and 480001 is chunked. This test also ends the recursion, since chunks come back
  // through here with the same strategy and run directly once they fit the window.
  if (static_cast<std::int64_t>(audioArray.size()) > window && decodeOptions &&
      decodeOptions->chunkingStrategy == ChunkingStrategy::vad) {
    results = transcribeChunked(audioArray, audioArrayOffset, *decodeOptions, callback, stop);
  } else {
    // A callback given for this call takes precedence over the one set on the object.
    auto reporter = segmentCallback ? segmentCallback : segmentDiscoveryCallback();
    results = runTranscribeTask(audioArray, decodeOptions, callback,
                                rebased(std::move(reporter), audioArrayOffset), stop);
  }
  logResults(decodeOptions, results);
  return results;
}

// Cuts the array at silences, runs the chunks as a batch through transcribeWithOptions, then
// shifts their results back into the array's own time.
TranscriptionResults Susurra::transcribeChunked(const std::vector<float>& audioArray,
                                                std::int64_t audioArrayOffset, const DecodingOptions& options,
                                                const TranscriptionCallback& callback, std::stop_token stop) {
  const std::int64_t window = windowSamples();
  const VADAudioChunker chunker(16000, chunkingDetector());
  const auto chunks = chunker.chunkAll(audioArray, window, options);
  Logging::debug("Found", chunks.size(), "VAD chunks");
  {
    auto shared = progress();
    const auto count = static_cast<std::int64_t>(chunks.size());
    // The total is only raised, as other calls may share this object. Each chunk's run adds one
    // completed unit, so five chunks raise a total of 1 to 5 and the fifth completion fills it.
    if (shared->totalUnitCount() < count) shared->setTotalUnitCount(count);
  }
  std::vector<std::vector<float>> arrays;
  std::vector<std::optional<DecodingOptions>> chunkOptions;
  std::vector<std::int64_t> offsets;
  for (const auto& chunk : chunks) {
    // Copied because the chunks are read again at the end to shift the results.
    arrays.push_back(chunk.audioSamples);
    DecodingOptions each = options;
    // Clip times are measured on the whole array, while a chunk's samples start again at zero.
    // Left in place, they would select the wrong stretch of each chunk.
    each.clipTimestamps.clear();
    chunkOptions.emplace_back(std::move(each));
    // Used for live segment reports only. With an array offset of 480000 and a chunk starting at
    // 32000, its segments are reported 512000 samples later.
    offsets.push_back(audioArrayOffset + chunk.seekOffsetIndex);
  }
  const auto outcomes = transcribeWithOptions(arrays, chunkOptions, offsets, callback, stop);
  // A lost chunk is lost speech: the call fails with the first chunk error rather than
  // returning the rest (or nothing) as if the audio had been transcribed.
  for (const auto& outcome : outcomes) {
    if (!isSuccess(outcome)) std::rethrow_exception(std::get<std::exception_ptr>(outcome));
  }
  // The shift uses the chunks' own offsets, without audioArrayOffset, so the results are relative
  // to the start of audioArray.
  return AudioChunking::updateSeekOffsetsForResults(outcomes, chunks);
}

TranscriptionResults Susurra::runTranscribeTask(const std::vector<float>& audioArray,
                                                const std::optional<DecodingOptions>& decodeOptions,
                                                const TranscriptionCallback& callback,
                                                const SegmentDiscoveryCallback& segmentCallback,
                                                std::stop_token stop) {
  // Loading and the tokenizer check come before the try block, so a failure here leaves the shared
  // progress as it was.
  loadModelsIfNeeded();
  auto currentTokenizer = tokenizer();
  if (!currentTokenizer) throw WhisperError::tokenizerUnavailable("Tokenizer is unavailable");

  std::shared_ptr<Progress> parent;
  try {
    // Checked inside the try block so that a call already cancelled on entry also resets the
    // progress below.
    if (stop.stop_requested()) throw platform::CancellationError();
    {
      platform::MutexLock lock(mutex_);
      // Kept locally because another run may replace progress_ meanwhile; this run must credit its
      // unit to the object it started with. The minimum of 1 lets a lone run finish at 1 of 1,
      // while a larger total set for chunks stands.
      parent = progress_;
      parent->setTotalUnitCount(std::max<std::int64_t>(parent->totalUnitCount(), 1));
    }
    // The task receives a fresh Progress of its own; the shared one moves here by one whole unit
    // after the run.
    auto task = setupTranscribeTask(currentTimings(), std::make_shared<Progress>(), audioProcessor(),
                                    featureExtractor(), audioEncoder(), segmentSeeker(), textDecoder(),
                                    std::move(currentTokenizer));
    task->setSegmentDiscoveryCallback(segmentCallback);
    auto result = task->run(audioArray, decodeOptions, callback, stop);
    if (decodeOptions && decodeOptions->verbose) result->logTimings();
    {
      platform::MutexLock lock(mutex_);
      // The pointer comparison below matters when runs overlap: a late finisher holding an already
      // replaced object must not throw away the newer one and the units counted on it.
      parent->addCompletedUnits(1);
      // A finished object is swapped for a fresh one, so the next run starts from zero.
      if (progress_ == parent && parent->completedUnitCount() >= parent->totalUnitCount()) {
        progress_ = std::make_shared<Progress>();
      }
    }
    return {result};
  } catch (const platform::CancellationError&) {
    // Cancellation abandons the current count. Runs still holding the old object keep adding to
    // it, and the pointer comparison above stops them from replacing the new one.
    platform::MutexLock lock(mutex_);
    progress_ = std::make_shared<Progress>();
    throw;
  }
}

// Mind the argument order: the task's constructor takes the encoder before the feature extractor,
// the reverse of the parameters here.
std::unique_ptr<TranscribeTask> Susurra::setupTranscribeTask(
    TranscriptionTimings timings, std::shared_ptr<Progress> progress,
    std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<FeatureExtracting> featureExtractor,
    std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<SegmentSeeking> segmentSeeker,
    std::shared_ptr<TextDecoding> textDecoder, std::shared_ptr<const WhisperTokenizer> tokenizer) {
  // The task pads windows with the package's own processor; a replacement stage that is not
  // one leaves the task to make its own.
  return std::make_unique<TranscribeTask>(
      timings, std::move(progress), std::dynamic_pointer_cast<AudioProcessor>(std::move(audioProcessor)),
      std::move(audioEncoder), std::move(featureExtractor), std::move(segmentSeeker), std::move(textDecoder),
      std::move(tokenizer));
}

std::vector<TranscriptionOutcome> Susurra::transcribeWithOptions(
    const std::vector<std::vector<float>>& audioArrays,
    const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
    const std::optional<std::vector<std::int64_t>>& seekOffsets, const TranscriptionCallback& callback,
    std::stop_token stop) {
  // The worker below reads both lists with one index, so unequal lengths would run past the
  // shorter one. The error is returned as a single outcome rather than thrown, so the result's
  // size need not match the number of arrays.
  if (audioArrays.size() != decodeOptionsArray.size()) {
    return {std::make_exception_ptr(WhisperError::transcriptionFailed(
        "The number of audio arrays and decoding options must be balanced."))};
  }
  if (seekOffsets && seekOffsets->size() != audioArrays.size()) {
    return {std::make_exception_ptr(WhisperError::transcriptionFailed(
        "The number of audio arrays and seek offset indexes must be balanced."))};
  }
  // The largest request in the batch wins and missing options count as 0: requests of 4, none and
  // 2 give 4.
  std::int64_t workers = 0;
  for (const auto& options : decodeOptionsArray) {
    workers = std::max(workers, options ? options->concurrentWorkerCount : 0);
  }
  // Read once, so a callback set at this point serves the whole batch even if it is replaced while
  // items run.
  const auto instanceReporter = segmentDiscoveryCallback();
  return BatchRunner::run(audioArrays.size(), workers, [&](std::size_t index) -> TranscriptionOutcome {
    TranscriptionCallback childCallback;
    if (callback) {
      // The index is captured by value, the callback by reference. With no callback the child
      // stays empty too, instead of wrapping an empty function.
      childCallback = [&callback, index](const TranscriptionProgress& progress) {
        TranscriptionProgress copy = progress;
        // Marks which item the progress belongs to, replacing the task's own window number. When
        // wrappers nest, the outer one writes last: chunk 5 of array 2 reaches the caller as 2.
        copy.windowId = static_cast<std::int64_t>(index);
        return callback(copy);
      };
    }
    SegmentDiscoveryCallback childReporter = instanceReporter;
    if (seekOffsets) {
      // The shift is applied here, and the transcribe call below starts at offset 0, so segments
      // are not moved twice.
      childReporter = instanceReporter ? rebased(instanceReporter, (*seekOffsets)[index]) : nullptr;
    }
    return transcribe(audioArrays[index], decodeOptionsArray[index], childCallback, childReporter, stop);
  });
}

// Every array gets its own copy of the same options. Without seek offsets, reported segments count
// from the start of their own array.
std::vector<TranscriptionOutcome> Susurra::transcribeWithResults(
    const std::vector<std::vector<float>>& audioArrays, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, std::stop_token stop) {
  return transcribeWithOptions(audioArrays,
                               std::vector<std::optional<DecodingOptions>>(audioArrays.size(), decodeOptions),
                               std::nullopt, callback, stop);
}

// An optional has no room for the exception; callers that need the reason for a failure use
// transcribeWithResults.
std::vector<std::optional<TranscriptionResults>> Susurra::transcribe(
    const std::vector<std::vector<float>>& audioArrays, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, std::stop_token stop) {
  return toOptionalArrays(transcribeWithResults(audioArrays, decodeOptions, callback, stop));
}

}  // namespace susurra
