#include "Rivulet/diarization/PipelineTimings.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "Rivulet/core/JsonFields.hpp"

namespace rivulet {
namespace {

constexpr std::array<const char*, 6> kStageNames = {"Model Compilation",  "Audio Loading",
                                                    "Segmentation",       "Embedding Extraction",
                                                    "Speaker Clustering", "Post Processing"};

}  // namespace

PipelineTimings::PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds,
                                 double segmentationSeconds, double embeddingExtractionSeconds,
                                 double speakerClusteringSeconds, double postProcessingSeconds)
    : modelCompilation_(modelCompilationSeconds),
      audioLoading_(audioLoadingSeconds),
      segmentation_(segmentationSeconds),
      embeddingExtraction_(embeddingExtractionSeconds),
      speakerClustering_(speakerClusteringSeconds),
      postProcessing_(postProcessingSeconds),
      totalInference_((segmentationSeconds + embeddingExtractionSeconds) + speakerClusteringSeconds),
      totalProcessing_(modelCompilationSeconds + audioLoadingSeconds + segmentationSeconds +
                       embeddingExtractionSeconds + speakerClusteringSeconds + postProcessingSeconds) {}

std::map<std::string, double> PipelineTimings::stagePercentages() const {
  std::map<std::string, double> percentages;
  if (!(totalProcessing_ > 0)) return percentages;
  const std::array<double, 6> stages = {modelCompilation_,    audioLoading_,      segmentation_,
                                        embeddingExtraction_, speakerClustering_, postProcessing_};
  for (std::size_t i = 0; i < stages.size(); ++i)
    percentages[kStageNames[i]] = (stages[i] / totalProcessing_) * 100.0;
  return percentages;
}

std::string PipelineTimings::bottleneckStage() const {
  const std::array<double, 6> stages = {modelCompilation_,    audioLoading_,      segmentation_,
                                        embeddingExtraction_, speakerClustering_, postProcessing_};
  std::size_t best = 0;
  for (std::size_t i = 1; i < stages.size(); ++i) {
    if (stages[i] > stages[best]) best = i;
  }
  return kStageNames[best];
}

void to_json(nlohmann::ordered_json& json, const PipelineTimings& timings) {
  json = nlohmann::ordered_json::object();
  json["modelCompilationSeconds"] = timings.modelCompilation_;
  json["audioLoadingSeconds"] = timings.audioLoading_;
  json["segmentationSeconds"] = timings.segmentation_;
  json["embeddingExtractionSeconds"] = timings.embeddingExtraction_;
  json["speakerClusteringSeconds"] = timings.speakerClustering_;
  json["postProcessingSeconds"] = timings.postProcessing_;
  json["totalInferenceSeconds"] = timings.totalInference_;
  json["totalProcessingSeconds"] = timings.totalProcessing_;
}

void from_json(const nlohmann::ordered_json& json, PipelineTimings& timings) {
  PipelineTimings read;
  read.modelCompilation_ = detail::readNumber(json, "modelCompilationSeconds");
  read.audioLoading_ = detail::readNumber(json, "audioLoadingSeconds");
  read.segmentation_ = detail::readNumber(json, "segmentationSeconds");
  read.embeddingExtraction_ = detail::readNumber(json, "embeddingExtractionSeconds");
  read.speakerClustering_ = detail::readNumber(json, "speakerClusteringSeconds");
  read.postProcessing_ = detail::readNumber(json, "postProcessingSeconds");
  read.totalInference_ = detail::readNumber(json, "totalInferenceSeconds");
  read.totalProcessing_ = detail::readNumber(json, "totalProcessingSeconds");
  timings = read;
}

}  // namespace rivulet
