// The Silero voice-activity detector: one speech probability per 256 ms chunk (4096 samples
// at 16 kHz) from the converted Silero model, carrying its LSTM state and 64 samples of
// context from chunk to chunk; batches over files, buffers and sample arrays; and on top of
// that a streaming speech-start/speech-end detector and a segmenter of whole recordings.
//
// Thread-safe: operations run one at a time on a manager (each holds its lock for the whole
// call). The stream state lives with the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/ANEMemoryOptimizer.hpp"
#include "Rivulet/vad/VadConfig.hpp"
#include "Rivulet/vad/VadResult.hpp"
#include "Rivulet/vad/VadSegment.hpp"
#include "Rivulet/vad/VadSegmentationConfig.hpp"
#include "Rivulet/vad/VadStreamResult.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace platform {
class Model;
class PcmBuffer;
}  // namespace platform

namespace rivulet {

namespace detail {
struct SpeechRange;
}  // namespace detail

class VadManager {
 public:
  static constexpr int sampleRate = 16000;
  static constexpr std::size_t chunkSize = 4096;

  // Loads the model from <base>/Models/silero-vad, fetching it first when missing; the base
  // is the application-data folder's "Rivulet" unless given. Throws the hub's download and
  // load errors, and VadError::modelLoadingFailed when the set has no Silero model.
  explicit VadManager(VadConfig config = VadConfig::defaults(), const ProgressHandler& progressHandler = {});
  VadManager(VadConfig config, const std::filesystem::path& baseDirectory,
             const ProgressHandler& progressHandler = {});
  // Over an already loaded model; never fails. A null model makes a manager that answers
  // every chunk with VadError::notInitialized.
  VadManager(VadConfig config, std::shared_ptr<platform::Model> model);

  VadManager(const VadManager&) = delete;
  VadManager& operator=(const VadManager&) = delete;

  bool isAvailable() const;
  const VadConfig& config() const { return config_; }
  const VadConfig& currentConfig() const { return config_; }

  // The file read whole and converted to 16 kHz mono, then processAudioSamples. Audio and
  // conversion errors pass through (AudioConverterError::fileTooLong past
  // AudioConverter::kMaxFileSeconds, as every chunk's state is kept).
  std::vector<VadResult> process(const std::filesystem::path& file);
  // The buffer's first channel when it is already 16 kHz mono float, else converted first.
  std::vector<VadResult> process(const platform::PcmBuffer& buffer);
  std::vector<VadResult> process(std::span<const float> samples);
  // One result per 4096 samples from the initial state, each chunk's output state passed to
  // the next; the last chunk may be shorter. Empty input: no result and no model call. The
  // first failure ends the call.
  std::vector<VadResult> processAudioSamples(std::span<const float> samples);
  // One model call on `chunk` cut or extended to 4096 samples (a short chunk repeats its last
  // sample, an empty one is zeros), with `inputState` or the initial state. Throws
  // VadError::notInitialized without a model and VadError::modelProcessingFailed when the
  // call fails or an output is missing or short.
  VadResult processChunk(std::span<const float> chunk,
                         const std::optional<VadState>& inputState = std::nullopt);

  // A fresh stream: zero model state, outside speech, nothing consumed.
  VadStreamState makeStreamState() const { return VadStreamState::initial(); }
  // Feeds one chunk of any length to the stream: reports speechStart when a chunk reaches the
  // speech threshold outside speech (at the chunk's start less the padding), speechEnd once
  // silence has lasted the minimum silence (at the first silent chunk's start plus the
  // padding). With returnSeconds the event also carries its time rounded to
  // `timeResolution` decimals. Model errors pass through and the state is not advanced;
  // throws VadSegmentationConfigError for an invalid configuration.
  VadStreamResult processStreamingChunk(
      std::span<const float> chunk, const VadStreamState& state,
      const VadSegmentationConfig& config = VadSegmentationConfig::defaults(), bool returnSeconds = false,
      int timeResolution = 1);

  // The speech segments of a whole recording.
  std::vector<VadSegment> segmentSpeech(
      std::span<const float> samples,
      const VadSegmentationConfig& config = VadSegmentationConfig::defaults());
  // The speech segments of a file of any length, the same as segmentSpeech over the file
  // converted whole: the file is read and resampled block by block (AudioFileResampler) and
  // fed to the model 4096 samples at a time, each chunk's state passed to the next, so that
  // only a block, a chunk and the segments found are held. Audio, conversion and model
  // errors pass through; throws VadSegmentationConfigError for an invalid configuration.
  std::vector<VadSegment> segmentSpeechInFile(
      const std::filesystem::path& file,
      const VadSegmentationConfig& config = VadSegmentationConfig::defaults());
  // The same from results already computed over a recording of `totalSamples` samples;
  // needs no model and fails only on an invalid configuration.
  std::vector<VadSegment> segmentSpeech(
      const std::vector<VadResult>& results, std::int64_t totalSamples,
      const VadSegmentationConfig& config = VadSegmentationConfig::defaults());
  // The samples of each segment, in order.
  std::vector<std::vector<float>> segmentSpeechAudio(
      std::span<const float> samples,
      const VadSegmentationConfig& config = VadSegmentationConfig::defaults());

 private:
  void loadUnifiedModel(const std::optional<std::filesystem::path>& baseDirectory,
                        const ProgressHandler& progressHandler);
  std::vector<VadResult> processAudioSamplesLocked(std::span<const float> samples)
      QUEDRA_REQUIRES(operation_);
  VadResult processChunkLocked(std::span<const float> chunk, const std::optional<VadState>& inputState)
      QUEDRA_REQUIRES(operation_);
  struct Inference {
    float probability = 0.0f;
    std::vector<float> hidden;
    std::vector<float> cell;
  };
  Inference processUnifiedModel(std::span<const float> chunk, const VadState& state)
      QUEDRA_REQUIRES(operation_);
  Inference runModel(std::span<const float> chunk, const VadState& state) QUEDRA_REQUIRES(operation_);
  std::vector<VadSegment> segmentLocked(const std::vector<VadResult>& results, std::int64_t totalSamples,
                                        const VadSegmentationConfig& config) const;
  std::vector<VadSegment> segmentsOf(const std::vector<detail::SpeechRange>& ranges,
                                     std::int64_t totalSamples) const;

  AppLogger logger_{"VadManager"};
  const VadConfig config_;
  const AudioConverter audioConverter_;
  ANEMemoryOptimizer memoryOptimizer_;
  std::shared_ptr<platform::Model> vadModel_;
  mutable platform::Mutex operation_;
};

}  // namespace rivulet
