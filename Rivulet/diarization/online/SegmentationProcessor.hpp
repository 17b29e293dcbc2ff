// Runs the powerset segmentation model on one chunk and turns its per-frame scores over
// seven classes into per-frame activity of three local speakers:
//
//   class   0     1    2    3    4       5       6
//   active  none  0    1    2    0 and 1  0 and 2  1 and 2
//
// Model contract: input "audio" float32 [1, 1, N]; output "segments" float32 [1, F, 7].
// A value whose copies share one array pool; one caller at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class ANEMemoryOptimizer;

class SegmentationProcessor {
 public:
  static constexpr int kClasses = 7;
  static constexpr int kLocalSpeakers = 3;

  // [batch][frame][local speaker]: 1.0 for a speaker active in the frame, else 0.0. One batch.
  using Segments = std::vector<std::vector<std::vector<float>>>;

  struct Result {
    Segments segments;
    platform::DictionaryFeatureProvider featureProvider;  // the model's raw output
  };

  SegmentationProcessor();

  // The chunk's first `chunkSize` samples (zero-padded when shorter) through the model.
  // Throws DiarizerError: memoryAllocationFailed, or processingFailed when "segments" is
  // missing or not [1, F >= 1, 7]; prediction errors pass unchanged.
  Result getSegments(std::span<const float> audioChunk, platform::Model& segmentationModel,
                     std::int64_t chunkSize) const;

  // Frame scores [batch][frame][class] to speaker activity: the highest score's class (the
  // lower class on ties) through the table above; a frame without scores stays silent.
  static Segments powersetConversion(const std::vector<std::vector<std::vector<float>>>& scores);

 private:
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace rivulet
