// The online speaker diarizer: splits 16 kHz audio into fixed chunks, runs the powerset
// segmentation model on each, extracts one embedding per local speaker (overlapped frames
// masked out), maps each local speaker onto a speaker of its persistent speaker database by
// cosine distance, and turns frame activity into timed segments. The database lives as long
// as the diarizer, so speakers keep their ids across calls.
//
// Calling order: construct, initialize(models), optionally initializeKnownSpeakers, then
// any number of performCompleteDiarization / extractSpeakerEmbedding calls, then cleanup().
// Every operation runs synchronously on the caller's thread; one caller at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/diarization/AudioValidationResult.hpp"
#include "Rivulet/diarization/DiarizationResult.hpp"
#include "Rivulet/diarization/DiarizerConfig.hpp"
#include "Rivulet/diarization/online/DiarizerModels.hpp"
#include "Rivulet/diarization/online/EmbeddingExtractor.hpp"
#include "Rivulet/diarization/online/SegmentationProcessor.hpp"
#include "Rivulet/diarization/speakers/SpeakerManager.hpp"

namespace rivulet {

class DiarizerManager {
 public:
  // Seconds between segmentation frames (270 samples at 16 kHz) and the frames' span.
  static constexpr double kFrameStep = 0.016875;
  static constexpr double kFrameDuration = 0.0619375;
  // Samples the models always see per chunk.
  static constexpr std::int64_t kModelChunkSamples = 160000;

  using ProgressHandler = std::function<void(double fraction)>;

  // An empty speaker database assigning below 1.2 x clusteringThreshold and refining below
  // 0.8 x clusteringThreshold.
  explicit DiarizerManager(const DiarizerConfig& config = {});

  bool isAvailable() const { return models_.has_value(); }
  std::shared_ptr<platform::Model> segmentationModel() const;
  const DiarizerConfig& config() const { return config_; }

  // Makes a new embedding extractor over the models' embedding model and keeps the models.
  void initialize(const DiarizerModels& models);
  // Drops the models; the extractor and the speaker database stay.
  void cleanup();

  static bool validateEmbedding(std::span<const float> embedding);
  static AudioValidationResult validateAudio(std::span<const float> samples);

  // Seeds the database; ids already stored are left as they are.
  void initializeKnownSpeakers(const std::vector<Speaker>& speakers);

  // The 256-value embedding of the audio's first 10 s (repeated when shorter). Throws
  // DiarizerError: notInitialized; processingFailed when the segmentation model does not
  // declare its frame count; embeddingExtractionFailed; and the extractor's errors.
  std::vector<float> extractSpeakerEmbedding(std::span<const float> samples);

  // Diarizes `samples` (at `sampleRate`, starting `atTime` seconds into the recording),
  // calling `progress` after each chunk and once with 1.0 at the end. A segment ends at the
  // end of the samples at the latest: the silence padding the last chunk is not the
  // recording. Throws
  // DiarizerError: notInitialized; processingFailed for a sample rate below 1 or a chunk
  // overlap as long as the chunk; and the stages' errors. A failure drops the segments of
  // earlier chunks; speakers already created stay in the database.
  DiarizationResult performCompleteDiarization(std::span<const float> samples, int sampleRate = 16000,
                                               double atTime = 0, const ProgressHandler& progress = {});

  SpeakerManager& speakerManager() { return speakerManager_; }
  const SpeakerManager& speakerManager() const { return speakerManager_; }
  void setSpeakerManager(SpeakerManager manager) { speakerManager_ = std::move(manager); }
  const std::shared_ptr<EmbeddingExtractor>& embeddingExtractor() const { return embeddingExtractor_; }
  void setEmbeddingExtractor(std::shared_ptr<EmbeddingExtractor> extractor) {
    embeddingExtractor_ = std::move(extractor);
  }
  const SegmentationProcessor& segmentationProcessor() const { return segmentationProcessor_; }

 private:
  struct ChunkResult {
    std::vector<TimedSpeakerSegment> segments;
    double segmentationSeconds = 0;
    double embeddingSeconds = 0;
    double clusteringSeconds = 0;
  };
  // recordingEnd: the end of the samples in seconds; no segment reaches past it.
  ChunkResult processChunk(std::span<const float> chunk, double chunkOffset, double recordingEnd,
                           std::int64_t chunkSize, std::vector<float>& chunkBuffer);
  std::vector<TimedSpeakerSegment> createTimedSegments(const SegmentationProcessor::Segments& segments,
                                                       double start, double recordingEnd,
                                                       const std::vector<std::vector<float>>& embeddings,
                                                       const std::vector<std::string>& speakerIds,
                                                       const std::vector<float>& activities) const;

  AppLogger logger_{"Diarizer"};
  DiarizerConfig config_;
  std::optional<DiarizerModels> models_;
  SegmentationProcessor segmentationProcessor_;
  std::shared_ptr<EmbeddingExtractor> embeddingExtractor_;
  SpeakerManager speakerManager_;
};

}  // namespace rivulet
