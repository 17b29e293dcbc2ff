/*
 * Turns sample arrays into transcription results, either as one task or as a batch of chunks cut
 * by voice activity. transcribe chooses the path: short or unchunked audio goes to a single task,
 * while longer audio is split, run as a batch and shifted back into place. Nested work is called
 * through steps_ and not directly on this object, so a step supplied there takes part on both
 * paths. Models, stages, progress and the default segment callback come from the borrowed objects,
 * so those must outlive this one. Sample offsets travel beside the audio and are applied to
 * segments as they are reported.
 */
#include "Susurra/main/ArrayTranscriber.hpp"

#include <algorithm>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/main/BatchRunner.hpp"
#include "Susurra/main/ModelLoader.hpp"
#include "Susurra/main/SusurraStages.hpp"
#include "Susurra/main/SusurraState.hpp"
#include "Susurra/main/SusurraSteps.hpp"
#include "Susurra/results/TranscriptionUtilities.hpp"
#include "Susurra/transcription/TranscribeTask.hpp"
#include "Susurra/vad/VADAudioChunker.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

using tallow::Logging;

// Moves every reported segment by `offset` samples before passing the list on.
SegmentDiscoveryCallback rebased(SegmentDiscoveryCallback reporter, std::int64_t offset) {
  // An empty reporter is returned as it is, because wrapping it would produce a callable that
  // tests as set and then fails when invoked.
  if (!reporter || offset <= 0) return reporter;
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

ArrayTranscriber::ArrayTranscriber(SusurraState& state, SusurraStages& stages, ModelLoader& models,
                                   SusurraSteps& steps)
    : state_(state), stages_(stages), models_(models), steps_(steps) {}

TranscriptionResults ArrayTranscriber::transcribe(const std::vector<float>& audioArray,
                                                  std::int64_t audioArrayOffset,
                                                  const std::optional<DecodingOptions>& decodeOptions,
                                                  const TranscriptionCallback& callback,
                                                  const SegmentDiscoveryCallback& segmentCallback,
                                                  std::stop_token stop) {
  const std::int64_t window = stages_.windowSamples();
  TranscriptionResults results;
  // The comparison is strict: audio of exactly one window stays a single task even with the vad
  // strategy.
  if (static_cast<std::int64_t>(audioArray.size()) > window && decodeOptions &&
      decodeOptions->chunkingStrategy == ChunkingStrategy::vad) {
    results = transcribeChunked(audioArray, audioArrayOffset, *decodeOptions, callback, stop);
  } else {
    // A callback passed by the caller replaces the one held in state_; the two are not both
    // called.
    auto reporter = segmentCallback ? segmentCallback : state_.segmentDiscoveryCallback();
    results = steps_.runTranscribeTask(audioArray, decodeOptions, callback,
                                       rebased(std::move(reporter), audioArrayOffset), stop);
  }
  logResults(decodeOptions, results);
  return results;
}

TranscriptionResults ArrayTranscriber::transcribeChunked(const std::vector<float>& audioArray,
                                                         std::int64_t audioArrayOffset,
                                                         const DecodingOptions& options,
                                                         const TranscriptionCallback& callback,
                                                         std::stop_token stop) {
  const std::int64_t window = stages_.windowSamples();
  const VADAudioChunker chunker(16000, stages_.chunkingDetector());
  const auto chunks = chunker.chunkAll(audioArray, window, options);
  Logging::debug("Found", chunks.size(), "VAD chunks");
  {
    auto shared = state_.progress();
    const auto count = static_cast<std::int64_t>(chunks.size());
    // The total is only ever raised, as other transcriptions may share this progress object: with
    // 8 units already set, a call with 3 chunks leaves 8.
    if (shared->totalUnitCount() < count) shared->setTotalUnitCount(count);
  }
  std::vector<std::vector<float>> arrays;
  std::vector<std::optional<DecodingOptions>> chunkOptions;
  std::vector<std::int64_t> offsets;
  for (const auto& chunk : chunks) {
    arrays.push_back(chunk.audioSamples);
    DecodingOptions each = options;
    // The chunker has already received the clip times with the full options. They count from the
    // start of the whole array, so applied again inside a chunk they would select the wrong audio.
    each.clipTimestamps.clear();
    chunkOptions.emplace_back(std::move(each));
    // These offsets place live segments in the longer recording: an array starting at sample
    // 160000 with a chunk at 480000 reports from 640000, or 40 s at 16 kHz. The returned results
    // are shifted separately, by the chunk positions alone.
    offsets.push_back(audioArrayOffset + chunk.seekOffsetIndex);
  }
  const auto outcomes = steps_.transcribeWithOptions(arrays, chunkOptions, offsets, callback, stop);
  // A lost chunk is lost speech: the call fails with the first chunk error rather than
  // returning the rest (or nothing) as if the audio had been transcribed.
  for (const auto& outcome : outcomes) {
    if (!isSuccess(outcome)) std::rethrow_exception(std::get<std::exception_ptr>(outcome));
  }
  // Failures have been rethrown above, so each outcome left holds results. Outcomes and chunks are
  // matched by position and must stay in the same order.
  return AudioChunking::updateSeekOffsetsForResults(outcomes, chunks);
}

TranscriptionResults ArrayTranscriber::runTask(const std::vector<float>& audioArray,
                                               const std::optional<DecodingOptions>& decodeOptions,
                                               const TranscriptionCallback& callback,
                                               const SegmentDiscoveryCallback& segmentCallback,
                                               std::stop_token stop) {
  // Loading comes before the stages are read, so the task is built from what is in place
  // afterwards. Errors here and from the tokenizer check lie outside the try block and leave the
  // shared progress alone.
  models_.loadIfNeeded();
  auto currentTokenizer = stages_.tokenizer();
  if (!currentTokenizer) throw WhisperError::tokenizerUnavailable("Tokenizer is unavailable");

  try {
    // Checked inside the try block, so a stop requested before the task starts also resets the
    // progress.
    if (stop.stop_requested()) throw platform::CancellationError();
    const auto parent = state_.beginRun();
    auto task = steps_.setupTranscribeTask(state_.currentTimings(), std::make_shared<Progress>(),
                                           stages_.audioProcessor(), stages_.featureExtractor(),
                                           stages_.audioEncoder(), stages_.segmentSeeker(),
                                           stages_.textDecoder(), std::move(currentTokenizer));
    task->setSegmentDiscoveryCallback(segmentCallback);
    auto result = task->run(audioArray, decodeOptions, callback, stop);
    if (decodeOptions && decodeOptions->verbose) result->logTimings();
    // The value from beginRun is handed back here, so the two calls must stay paired around a run
    // that succeeds.
    state_.finishRun(parent);
    return {result};
  } catch (const platform::CancellationError&) {
    state_.resetProgress();
    throw;
  }
}

std::unique_ptr<TranscribeTask> ArrayTranscriber::makeTask(
    TranscriptionTimings timings, std::shared_ptr<Progress> progress,
    std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<FeatureExtracting> featureExtractor,
    std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<SegmentSeeking> segmentSeeker,
    std::shared_ptr<TextDecoding> textDecoder, std::shared_ptr<const WhisperTokenizer> tokenizer) {
  // The constructor takes the encoder before the feature extractor, the reverse of this function's
  // parameters. The cast yields null when the stage is of another type.
  return std::make_unique<TranscribeTask>(
      timings, std::move(progress), std::dynamic_pointer_cast<AudioProcessor>(std::move(audioProcessor)),
      std::move(audioEncoder), std::move(featureExtractor), std::move(segmentSeeker), std::move(textDecoder),
      std::move(tokenizer));
}

std::vector<TranscriptionOutcome> ArrayTranscriber::transcribeWithOptions(
    const std::vector<std::vector<float>>& audioArrays,
    const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
    const std::optional<std::vector<std::int64_t>>& seekOffsets, const TranscriptionCallback& callback,
    std::stop_token stop) {
  if (audioArrays.size() != decodeOptionsArray.size()) {
    // The failure is a single outcome whatever the number of inputs, so callers must look for
    // errors before matching outcomes to inputs by index.
    return {std::make_exception_ptr(WhisperError::transcriptionFailed(
        "The number of audio arrays and decoding options must be balanced."))};
  }
  if (seekOffsets && seekOffsets->size() != audioArrays.size()) {
    return {std::make_exception_ptr(WhisperError::transcriptionFailed(
        "The number of audio arrays and seek offset indexes must be balanced."))};
  }
  std::int64_t workers = 0;
  for (const auto& options : decodeOptionsArray) {
    // One limit serves the whole batch: counts of 2, 4 and no options give 4, so ten arrays run as
    // 4, 4 and 2. Starting from 0 means that when no count is positive, all arrays run in one
    // batch.
    workers = std::max(workers, options ? options->concurrentWorkerCount : 0);
  }
  const auto instanceReporter = state_.segmentDiscoveryCallback();
  // The job captures local variables and parameters by reference. That holds because run joins its
  // threads before it returns.
  return BatchRunner::run(audioArrays.size(), workers, [&](std::size_t index) -> TranscriptionOutcome {
    TranscriptionCallback childCallback;
    if (callback) {
      // Each array's progress is stamped with its index, so a shared callback can tell the arrays
      // apart. It may be called from several worker threads at once, and its answer goes back to
      // the task that reported.
      childCallback = [&callback, index](const TranscriptionProgress& progress) {
        TranscriptionProgress copy = progress;
        copy.windowId = static_cast<std::int64_t>(index);
        return callback(copy);
      };
    }
    SegmentDiscoveryCallback childReporter = instanceReporter;
    if (seekOffsets) {
      // Without seek offsets, segments are reported in the coordinates of their own array.
      childReporter = instanceReporter ? rebased(instanceReporter, (*seekOffsets)[index]) : nullptr;
    }
    return steps_.transcribe(audioArrays[index], decodeOptionsArray[index], childCallback, childReporter,
                             stop);
  });
}

}  // namespace susurra
