// A strided read view over an encoder output of shape [1, H, T] or [1, T, H] that copies one
// frame at a time into the joint model's input. Keeps the array alive. Thread-compatible:
// concurrent copies from one view are safe as long as nobody writes the encoder output.
#pragma once

#include <cstdint>

#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class EncoderFrameView {
 public:
  // Chooses the layout by which axis equals `expectedHiddenSize` (axis 1 first). Throws
  // ASRError::processingFailed: "Invalid encoder output shape: [..]", "Unsupported batch
  // dimension: N", "Encoder hidden size mismatch: [..], expected H", "Encoder output has no
  // frames" (fewer than one of min(time axis, validLength)), "Unsupported encoder output
  // type: T".
  EncoderFrameView(const platform::MultiArray& encoderOutput, std::int64_t validLength,
                   std::int64_t expectedHiddenSize);

  // Copies the hiddenSize values of frame `index` to `destination`, one every
  // `destinationStride` floats. Throws ASRError::processingFailed for an index outside
  // 0..count-1 ("Encoder frame index out of range: i"), a hidden stride of 0, or sizes and
  // strides beyond 32 bits; the destination is then untouched.
  void copyFrame(std::int64_t index, float* destination, std::int64_t destinationStride) const;

  std::int64_t hiddenSize() const { return hiddenSize_; }
  std::int64_t count() const { return count_; }
  const platform::MultiArray& array() const { return array_; }
  std::int64_t timeAxis() const { return timeAxis_; }
  std::int64_t hiddenAxis() const { return hiddenAxis_; }
  std::int64_t timeStride() const { return timeStride_; }
  std::int64_t hiddenStride() const { return hiddenStride_; }
  std::int64_t timeBaseOffset() const { return timeBaseOffset_; }
  const float* basePointer() const { return basePointer_; }

 private:
  std::int64_t hiddenSize_ = 0;
  std::int64_t count_ = 0;
  platform::MultiArray array_;
  std::int64_t timeAxis_ = 2;
  std::int64_t hiddenAxis_ = 1;
  std::int64_t timeStride_ = 0;
  std::int64_t hiddenStride_ = 1;
  std::int64_t timeBaseOffset_ = 0;
  const float* basePointer_ = nullptr;
};

namespace detail {
// Copies `count` floats between two strided runs (memcpy when both strides are 1).
void stridedCopy(const float* source, std::int64_t sourceStride, float* destination,
                 std::int64_t destinationStride, std::int64_t count);
}  // namespace detail

}  // namespace rivulet
