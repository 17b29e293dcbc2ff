#include "Rivulet/asr/LogitsArgmax.hpp"

#include <algorithm>
#include <string>

#include "Rivulet/asr/ASRError.hpp"

namespace rivulet::LogitsArgmax {
namespace {

std::int64_t bestIn(const float* values, std::int64_t count) {
  return std::max_element(values, values + count) - values;
}

}  // namespace

std::vector<std::int64_t> argmaxPerFrame(const platform::MultiArray& logits, std::int64_t frames) {
  if (frames < 0) throw ASRError::processingFailed("Negative frame count for logits");
  if (frames == 0) return {};
  if (logits.rank() < 3 || logits.shape()[2] < 1 || logits.shape()[1] < frames)
    throw ASRError::processingFailed("Logits array of shape rank " + std::to_string(logits.rank()) +
                                     " cannot give " + std::to_string(frames) + " frames");
  const std::int64_t vocabulary = logits.shape()[2];
  const std::int64_t stride = logits.strides()[1];
  const std::int64_t needed = (frames - 1) * stride + vocabulary;
  if (logits.strides()[2] != 1 || stride < vocabulary || logits.storageExtent() < needed)
    throw ASRError::processingFailed("Logits array is not laid out frame by frame");

  std::vector<std::int64_t> ids(static_cast<std::size_t>(frames));
  if (logits.dataType() == platform::MultiArrayDataType::float32) {
    const float* data = logits.data<float>();
    for (std::int64_t f = 0; f < frames; ++f) ids[f] = bestIn(data + f * stride, vocabulary);
    return ids;
  }
  if (logits.dataType() != platform::MultiArrayDataType::float16)
    throw ASRError::processingFailed("Logits array holds neither float32 nor float16 values");
  const platform::Float16* half = logits.data<platform::Float16>();
  std::vector<float> converted(static_cast<std::size_t>(needed));
  for (std::int64_t i = 0; i < needed; ++i) converted[i] = half[i].toFloat();
  for (std::int64_t f = 0; f < frames; ++f) ids[f] = bestIn(converted.data() + f * stride, vocabulary);
  return ids;
}

}  // namespace rivulet::LogitsArgmax
