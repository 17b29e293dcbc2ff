/*
 * Holds six stage durations and derives shares, the slowest stage and a JSON form from them. The
 * constructor fixes both totals, and the queries then work from the stored values without summing
 * again. The stage names, the two local arrays and the constructor arguments share one order,
 * which has to be kept when a stage is added or moved.
 */
#include "Rivulet/diarization/PipelineTimings.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include "Rivulet/core/JsonFields.hpp"

namespace rivulet {
namespace {

// Matched to the `stages` arrays by index alone; reordering one side would label durations with
// the wrong stage without any compile error.
constexpr std::array<const char*, 6> kStageNames = {"Model Compilation",  "Audio Loading",
                                                    "Segmentation",       "Embedding Extraction",
                                                    "Speaker Clustering", "Post Processing"};

}  // namespace

// The totals are summed from the parameters rather than the members, so they do not depend on the
// order in which members are initialised.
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
  // Written as a negation so that a NaN total also gives an empty map; it keeps zero out of the
  // divisor too.
  if (!(totalProcessing_ > 0)) return percentages;
  const std::array<double, 6> stages = {modelCompilation_,    audioLoading_,      segmentation_,
                                        embeddingExtraction_, speakerClustering_, postProcessing_};
  // A stage of 2 s in a total of 8 s gets 25. The map sorts by name, so iterating over it does not
  // follow the pipeline's order.
  for (std::size_t i = 0; i < stages.size(); ++i)
    percentages[kStageNames[i]] = (stages[i] / totalProcessing_) * 100.0;
  return percentages;
}

std::string PipelineTimings::bottleneckStage() const {
  const std::array<double, 6> stages = {modelCompilation_,    audioLoading_,      segmentation_,
                                        embeddingExtraction_, speakerClustering_, postProcessing_};
  std::size_t best = 0;
  // The strict comparison keeps the earlier stage on a tie, so timings that are all zero report
  // "Model Compilation".
  for (std::size_t i = 1; i < stages.size(); ++i) {
    if (stages[i] > stages[best]) best = i;
  }
  return kStageNames[best];
}

// A static member because it names private fields. Its return type is deduced, so this definition
// has to stay above the two functions that call it.
auto PipelineTimings::jsonFields() {
  using T = PipelineTimings;
  return std::tuple{detail::field("modelCompilationSeconds", &T::modelCompilation_),
                    detail::field("audioLoadingSeconds", &T::audioLoading_),
                    detail::field("segmentationSeconds", &T::segmentation_),
                    detail::field("embeddingExtractionSeconds", &T::embeddingExtraction_),
                    detail::field("speakerClusteringSeconds", &T::speakerClustering_),
                    detail::field("postProcessingSeconds", &T::postProcessing_),
                    detail::field("totalInferenceSeconds", &T::totalInference_),
                    detail::field("totalProcessingSeconds", &T::totalProcessing_)};
}

void to_json(nlohmann::ordered_json& json, const PipelineTimings& timings) {
  detail::writeFields(json, timings, PipelineTimings::jsonFields());
}

void from_json(const nlohmann::ordered_json& json, PipelineTimings& timings) {
  // Both totals are in the table, so they are overwritten from the JSON and not recomputed from
  // the stages.
  detail::readFields(json, timings, PipelineTimings::jsonFields());
}

}  // namespace rivulet
