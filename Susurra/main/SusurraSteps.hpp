// The steps of the Whisper main object that its parts reach through it rather than
// directly, so that a subclass of the main object replacing one step changes every path
// that runs through that step (a batch, a chunked array and a streamed file all transcribe
// their pieces through `transcribe` and `runTranscribeTask`). Implemented by the main object
// alone; its parts hold it by reference.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/main/FileChunkStream.hpp"
#include "Susurra/main/TranscriptionOutcome.hpp"
#include "Susurra/results/Progress.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"

namespace susurra {

// Names alone are enough here because these types appear just inside smart pointers. Code that
// destroys a returned TranscribeTask needs its full definition, since unique_ptr deletes it there.
class AudioProcessing;
class AudioEncoding;
class FeatureExtracting;
class SegmentSeeking;
class TextDecoding;
class TranscribeTask;

// Overriding one transcribe overload in a subclass hides the other for calls made through that
// subclass type, unless a using declaration brings it back; calls through this interface see both.
class SusurraSteps {
 public:
  // Lets an implementation be destroyed correctly through a pointer to this interface.
  virtual ~SusurraSteps() = default;

  virtual void loadModels(bool prewarmMode) = 0;
  virtual void loadTokenizerIfNeeded() = 0;

  // The stop token is taken by value because its copies share one stop state: a request made at
  // the source is seen by each step that was handed a copy.
  virtual TranscriptionResults transcribe(const std::vector<float>& audioArray,
                                          const std::optional<DecodingOptions>& decodeOptions,
                                          const TranscriptionCallback& callback,
                                          const SegmentDiscoveryCallback& segmentCallback,
                                          std::stop_token stop) = 0;
  virtual TranscriptionResults transcribe(const std::vector<float>& audioArray, std::int64_t audioArrayOffset,
                                          const std::optional<DecodingOptions>& decodeOptions,
                                          const TranscriptionCallback& callback,
                                          const SegmentDiscoveryCallback& segmentCallback,
                                          std::stop_token stop) = 0;
  virtual TranscriptionResults runTranscribeTask(const std::vector<float>& audioArray,
                                                 const std::optional<DecodingOptions>& decodeOptions,
                                                 const TranscriptionCallback& callback,
                                                 const SegmentDiscoveryCallback& segmentCallback,
                                                 std::stop_token stop) = 0;
  // The stages arrive as shared pointers by value, so the implementation can give the task its own
  // hold on them, whatever the main object switches to later. The caller is the sole owner of the
  // returned task.
  virtual std::unique_ptr<TranscribeTask> setupTranscribeTask(
      TranscriptionTimings timings, std::shared_ptr<Progress> progress,
      std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<FeatureExtracting> featureExtractor,
      std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<SegmentSeeking> segmentSeeker,
      std::shared_ptr<TextDecoding> textDecoder, std::shared_ptr<const WhisperTokenizer> tokenizer) = 0;
  // Options are given per input and each may be absent, while seekOffsets is present or absent as
  // a whole. An outcome can carry an input's error as a value, so one failed input need not cost
  // the others their results.
  virtual std::vector<TranscriptionOutcome> transcribeWithOptions(
      const std::vector<std::vector<float>>& audioArrays,
      const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
      const std::optional<std::vector<std::int64_t>>& seekOffsets, const TranscriptionCallback& callback,
      std::stop_token stop) = 0;
  // One decodeOptions value serves all inputs here, and there are no seek offsets.
  virtual std::vector<TranscriptionOutcome> transcribeWithResults(
      const std::vector<std::vector<float>>& audioArrays, const std::optional<DecodingOptions>& decodeOptions,
      const TranscriptionCallback& callback, std::stop_token stop) = 0;

  // Returns a stream owned by the caller rather than a full sample array, so a file can be worked
  // through piece by piece.
  virtual std::unique_ptr<FileChunkStream> openFileStream(const std::filesystem::path& audioPath,
                                                          const AudioInputOptions& options,
                                                          std::int64_t maxChunkLength,
                                                          std::stop_token stop) = 0;
};

}  // namespace susurra
