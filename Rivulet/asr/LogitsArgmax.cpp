/*
 * Picks highest-scoring indices from model output. Both argmax() overloads and argmaxPerFrame()
 * end in bestOf(), which holds the single comparison rule, while the code around it only chooses
 * how to read the storage. argmaxPerFrame() validates the layout before it takes raw pointers.
 */
#include "Rivulet/asr/LogitsArgmax.hpp"

#include <limits>
#include <string>

#include "Rivulet/asr/ASRError.hpp"

namespace rivulet::LogitsArgmax {
namespace {

// `valueAt(i)` for i in [0, count), under argmax()'s rule.
template <typename ValueAt>
std::int64_t bestOf(std::int64_t count, const ValueAt& valueAt) {
  float best = std::numeric_limits<float>::lowest();
  std::int64_t index = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const float value = valueAt(i);
    // Comparing with NaN is false, so NaN is passed over; {1, 3, 3} gives index 1 because the
    // second 3 is not strictly greater.
    if (value > best) {
      best = value;
      index = i;
    }
  }
  return index;
}

}  // namespace

std::int64_t argmax(std::span<const float> values) {
  return bestOf(static_cast<std::int64_t>(values.size()), [&values](std::int64_t i) { return values[i]; });
}

std::int64_t argmax(const platform::MultiArray& values) {
  const std::int64_t count = values.count();
  // Direct pointer reads are valid only when the elements are adjacent in storage; a strided array
  // falls through to element access.
  if (values.isContiguous() && values.dataType() == platform::MultiArrayDataType::float32)
    return argmax(std::span<const float>(values.data<float>(), static_cast<std::size_t>(count)));
  if (values.isContiguous() && values.dataType() == platform::MultiArrayDataType::float16) {
    const platform::Float16* half = values.data<platform::Float16>();
    return bestOf(count, [half](std::int64_t i) { return half[i].toFloat(); });
  }
  return bestOf(count, [&values](std::int64_t i) { return static_cast<float>(values.value(i)); });
}

std::vector<std::int64_t> argmaxPerFrame(const platform::MultiArray& logits, std::int64_t frames) {
  if (frames < 0) throw ASRError::processingFailed("Negative frame count for logits");
  if (frames == 0) return {};
  if (logits.rank() < 3 || logits.shape()[2] < 1 || logits.shape()[1] < frames)
    throw ASRError::processingFailed("Logits array of shape rank " + std::to_string(logits.rank()) +
                                     " cannot give " + std::to_string(frames) + " frames");
  const std::int64_t vocabulary = logits.shape()[2];
  const std::int64_t stride = logits.strides()[1];
  // The last frame needs only its vocabulary values, not a full stride: 3 frames with stride 1032
  // and vocabulary 1025 need 2 * 1032 + 1025 = 3089 elements.
  const std::int64_t needed = (frames - 1) * stride + vocabulary;
  // Each frame is read as one span, so its values must be adjacent and frames must not overlap.
  if (logits.strides()[2] != 1 || stride < vocabulary || logits.storageExtent() < needed)
    throw ASRError::processingFailed("Logits array is not laid out frame by frame");

  const auto frameOf = [vocabulary, stride](const float* data, std::int64_t f) {
    return std::span<const float>(data + f * stride, static_cast<std::size_t>(vocabulary));
  };
  std::vector<std::int64_t> ids(static_cast<std::size_t>(frames));
  if (logits.dataType() == platform::MultiArrayDataType::float32) {
    const float* data = logits.data<float>();
    for (std::int64_t f = 0; f < frames; ++f) ids[f] = argmax(frameOf(data, f));
    return ids;
  }
  if (logits.dataType() != platform::MultiArrayDataType::float16)
    throw ASRError::processingFailed("Logits array holds neither float32 nor float16 values");
  const platform::Float16* half = logits.data<platform::Float16>();
  // Converts the whole extent once, gaps between frames included, so that frameOf() can use the
  // same offsets as for float32.
  std::vector<float> converted(static_cast<std::size_t>(needed));
  for (std::int64_t i = 0; i < needed; ++i) converted[i] = half[i].toFloat();
  for (std::int64_t f = 0; f < frames; ++f) ids[f] = argmax(frameOf(converted.data(), f));
  return ids;
}

}  // namespace rivulet::LogitsArgmax
