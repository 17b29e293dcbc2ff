/*
 * Copies one chunk of samples into an input array, runs the segmentation model on it and decodes
 * the scores into speaker activity. getSegments validates the output's shape before reading it
 * through a raw pointer, gathers the scores into a single batch and hands them to
 * powersetConversion, which needs no object state. The result carries the activity together with
 * the model output it came from.
 */
#include "Rivulet/diarization/online/SegmentationProcessor.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/ml/ANEMemoryOptimizer.hpp"
#include "Rivulet/ml/ArrayError.hpp"
#include "Rivulet/ml/ZeroCopyFeatureProvider.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"

namespace rivulet {
namespace {

// The local speakers each powerset class stands for.
constexpr std::array<std::array<bool, 3>, 7> kPowerset = {{{false, false, false},
                                                           {true, false, false},
                                                           {false, true, false},
                                                           {false, false, true},
                                                           {true, true, false},
                                                           {true, false, true},
                                                           {false, true, true}}};

std::string shapeText(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

}  // namespace

SegmentationProcessor::SegmentationProcessor() : memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

SegmentationProcessor::Result SegmentationProcessor::getSegments(std::span<const float> audioChunk,
                                                                 platform::Model& segmentationModel,
                                                                 std::int64_t chunkSize) const {
  platform::MultiArray audio;
  try {
    audio = memoryOptimizer_->createAlignedArray({1, 1, chunkSize}, platform::MultiArrayDataType::float32);
  } catch (const ArrayError&) {
    throw DiarizerError::memoryAllocationFailed();
  }
  // Bounded by both lengths: samples past chunkSize are left out, and a short chunk is never read
  // past its end.
  const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(chunkSize), audioChunk.size());
  std::copy_n(audioChunk.begin(), copied, audio.data<float>());

  platform::DictionaryFeatureProvider output =
      segmentationModel.prediction(ZeroCopyDiarizerFeatureProvider({{SpeakerFeatureNames::audio, audio}}));
  const auto segments = output.featureValue(SpeakerFeatureNames::segments);
  if (!segments) throw DiarizerError::processingFailed("Missing segments output from segmentation model");
  // The pointer arithmetic below relies on exactly this layout, so any other shape is refused
  // before a value is read.
  const auto& shape = segments->shape();
  if (shape.size() != 3 || shape[0] != 1 || shape[1] < 1 || shape[2] != kClasses)
    throw DiarizerError::processingFailed("segmentation output has shape " + shapeText(shape) +
                                          ", expected [1, frames, 7]");
  // Reading through a plain float pointer needs float32 values without gaps; an output of another
  // type or with strides is converted into a new array first.
  const platform::MultiArray dense =
      segments->dataType() == platform::MultiArrayDataType::float32 && segments->isContiguous()
          ? *segments
          : segments->copy(platform::MultiArrayDataType::float32);
  const auto frames = static_cast<std::size_t>(shape[1]);
  const float* data = dense.data<float>();
  std::vector<std::vector<std::vector<float>>> scores(1, std::vector<std::vector<float>>(frames));
  // Frame f owns the seven floats from f * 7, so frame 2 is read from offsets 14 to 20.
  for (std::size_t f = 0; f < frames; ++f)
    scores[0][f].assign(data + f * kClasses, data + (f + 1) * kClasses);
  return {powersetConversion(scores), std::move(output)};
}

SegmentationProcessor::Segments SegmentationProcessor::powersetConversion(
    const std::vector<std::vector<std::vector<float>>>& scores) {
  Segments activity;
  activity.reserve(scores.size());
  for (const auto& batch : scores) {
    auto& frames = activity.emplace_back(batch.size(), std::vector<float>(kLocalSpeakers, 0.0f));
    for (std::size_t f = 0; f < batch.size(); ++f) {
      const auto& classScores = batch[f];
      // The row was created as zeros, so skipping leaves the frame silent.
      if (classScores.empty()) continue;
      std::size_t best = 0;
      // Scores past the seventh have no row in kPowerset and are not considered.
      const std::size_t classes = std::min<std::size_t>(classScores.size(), kClasses);
      // The strict comparison keeps the lower class on a tie. Scores {0.1, 0.2, 0.1, 0, 0.6, 0, 0}
      // pick class 4, which gives activity {1, 1, 0}.
      for (std::size_t c = 1; c < classes; ++c) {
        if (classScores[c] > classScores[best]) best = c;
      }
      for (int s = 0; s < kLocalSpeakers; ++s) frames[f][s] = kPowerset[best][s] ? 1.0f : 0.0f;
    }
  }
  return activity;
}

}  // namespace rivulet
