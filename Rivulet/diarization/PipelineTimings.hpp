// Wall-clock seconds one diarization run spent in each stage, with the two totals computed
// once at construction. An immutable value.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace rivulet {

class PipelineTimings {
 public:
  PipelineTimings() = default;
  // The totals are computed here: inference = (segmentation + embedding) + clustering, and
  // processing = the six stages summed left to right.
  PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds, double segmentationSeconds,
                  double embeddingExtractionSeconds, double speakerClusteringSeconds,
                  double postProcessingSeconds);

  double modelCompilationSeconds() const { return modelCompilation_; }
  double audioLoadingSeconds() const { return audioLoading_; }
  double segmentationSeconds() const { return segmentation_; }
  double embeddingExtractionSeconds() const { return embeddingExtraction_; }
  double speakerClusteringSeconds() const { return speakerClustering_; }
  double postProcessingSeconds() const { return postProcessing_; }
  double totalInferenceSeconds() const { return totalInference_; }
  double totalProcessingSeconds() const { return totalProcessing_; }

  // Stage name ("Model Compilation", "Audio Loading", "Segmentation", "Embedding
  // Extraction", "Speaker Clustering", "Post Processing") to its share of the total in
  // percent; empty when the total is not above zero.
  std::map<std::string, double> stagePercentages() const;
  // The stage with the most seconds; ties go to the earlier stage, and a stage that is
  // not a number never wins.
  std::string bottleneckStage() const;

  // Keys are the field names; reading takes the stored totals as they are. Every key is
  // required; reading throws platform::JsonFieldError.
  friend void to_json(nlohmann::ordered_json& json, const PipelineTimings& timings);
  friend void from_json(const nlohmann::ordered_json& json, PipelineTimings& timings);

 private:
  // The JSON form's keys and members, in stored order.
  static auto jsonFields();

  double modelCompilation_ = 0;
  double audioLoading_ = 0;
  double segmentation_ = 0;
  double embeddingExtraction_ = 0;
  double speakerClustering_ = 0;
  double postProcessing_ = 0;
  double totalInference_ = 0;
  double totalProcessing_ = 0;
};

}  // namespace rivulet
