/*
 * Prepares the arrays on both sides of a preprocessor model. waveform() builds its input,
 * frameCount() validates its output, and padded() copies frames into a fixed-size encoder input.
 * Call frameCount() first, because padded() does not check that the array holds the frames
 * requested.
 */
#include "Rivulet/asr/FeatureFrames.hpp"

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"

namespace rivulet::FeatureFrames {

platform::MultiArray waveform(const std::vector<float>& audio) {
  platform::MultiArray array({1, static_cast<std::int64_t>(audio.size())},
                             platform::MultiArrayDataType::float32);
  float* data = array.data<float>();
  // A sample of 0.5 becomes 16384; values are neither clamped nor rounded.
  for (std::size_t i = 0; i < audio.size(); ++i) data[i] = audio[i] * 32768.0f;
  return array;
}

std::int64_t frameCount(const platform::MultiArray& features, const std::string& family) {
  if (features.rank() < 2)
    throw ASRError::processingFailed(family + " preprocessor `features` has no frame dimension");
  const std::int64_t frames = features.shape()[1];
  if (features.count() < frames * kFeatureDim)
    throw ASRError::processingFailed(family + " preprocessor `features` holds " +
                                     std::to_string(features.count()) + " values for " +
                                     std::to_string(frames) + " frames of " + std::to_string(kFeatureDim));
  return frames;
}

platform::MultiArray padded(const platform::MultiArray& features, std::int64_t frames, std::int64_t bucket) {
  platform::MultiArray speech({1, bucket, kFeatureDim}, platform::MultiArrayDataType::float32);
  float* data = speech.data<float>();
  // With 3 frames and a bucket of 5, 1680 values are copied and the last 1120 are left as
  // allocated.
  const std::int64_t values = std::min(frames, bucket) * kFeatureDim;
  // A raw copy needs consecutive float32 storage; other layouts and types go through element
  // access.
  if (features.dataType() == platform::MultiArrayDataType::float32 && features.isContiguous()) {
    std::copy_n(features.data<float>(), values, data);
  } else {
    for (std::int64_t i = 0; i < values; ++i) data[i] = static_cast<float>(features.value(i));
  }
  return speech;
}

}  // namespace rivulet::FeatureFrames
