// Transcription of 16 kHz mono sample arrays for one Whisper main object: one array directly
// or cut at silences into chunks, one transcription task per piece, and batches of arrays
// on worker threads. Every piece goes through the main object's steps (SusurraSteps).
//
// Thread-safe: transcriptions may run from several threads at once; the shared progress
// and timings live in SusurraState.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/main/TranscriptionOutcome.hpp"
#include "Susurra/results/Progress.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"

namespace susurra {

class AudioProcessing;
class AudioEncoding;
class FeatureExtracting;
class ModelLoader;
class SegmentSeeking;
class SusurraStages;
class SusurraState;
class SusurraSteps;
class TextDecoding;
class TranscribeTask;

class ArrayTranscriber {
 public:
  // All four are borrowed for the transcriber's lifetime.
  ArrayTranscriber(SusurraState& state, SusurraStages& stages, ModelLoader& models, SusurraSteps& steps);

  // One array starting at `audioArrayOffset` of a longer recording. Audio longer than a
  // window with the `vad` chunking strategy is cut at silences and its chunks transcribed
  // as a batch; results are in the array's coordinates, in time order. Throws the model
  // load's, the task's and the chunker's errors, the first failing chunk's error, and
  // platform::CancellationError.
  TranscriptionResults transcribe(const std::vector<float>& audioArray, std::int64_t audioArrayOffset,
                                  const std::optional<DecodingOptions>& decodeOptions,
                                  const TranscriptionCallback& callback,
                                  const SegmentDiscoveryCallback& segmentCallback, std::stop_token stop);

  // One transcription task over the whole array, counted on the shared progress. Throws
  // WhisperError(tokenizerUnavailable), the task's errors and platform::CancellationError
  // (which leaves a fresh progress object).
  TranscriptionResults runTask(const std::vector<float>& audioArray,
                               const std::optional<DecodingOptions>& decodeOptions,
                               const TranscriptionCallback& callback,
                               const SegmentDiscoveryCallback& segmentCallback, std::stop_token stop);

  // The task over the given stages. The task pads windows with the package's own processor;
  // a replacement stage that is not one leaves the task to make its own.
  static std::unique_ptr<TranscribeTask> makeTask(
      TranscriptionTimings timings, std::shared_ptr<Progress> progress,
      std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<FeatureExtracting> featureExtractor,
      std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<SegmentSeeking> segmentSeeker,
      std::shared_ptr<TextDecoding> textDecoder, std::shared_ptr<const WhisperTokenizer> tokenizer);

  // Several arrays, each with its own options and seek offset, in batches of the largest
  // worker count. Never throws: one outcome per input, in input order (one failure for
  // unbalanced arguments).
  std::vector<TranscriptionOutcome> transcribeWithOptions(
      const std::vector<std::vector<float>>& audioArrays,
      const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
      const std::optional<std::vector<std::int64_t>>& seekOffsets, const TranscriptionCallback& callback,
      std::stop_token stop);

 private:
  TranscriptionResults transcribeChunked(const std::vector<float>& audioArray, std::int64_t audioArrayOffset,
                                         const DecodingOptions& options,
                                         const TranscriptionCallback& callback, std::stop_token stop);

  SusurraState& state_;
  SusurraStages& stages_;
  ModelLoader& models_;
  SusurraSteps& steps_;
};

}  // namespace susurra
