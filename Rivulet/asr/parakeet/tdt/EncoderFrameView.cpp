/*
 * Reads single time frames out of a three-dimensional float32 encoder output, whichever of the
 * last two axes holds the hidden values. The constructor validates the array and works out the
 * axes, strides and frame count once; copyFrame then turns an index into a pointer offset and
 * hands the copying to stridedCopy. Frames are read in place through basePointer_, without an
 * intermediate buffer.
 */
#include "Rivulet/asr/parakeet/tdt/EncoderFrameView.hpp"

#include <cstring>
#include <limits>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/tdt/detail/ShapeText.hpp"

namespace rivulet {
namespace {

bool fitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

EncoderFrameView::EncoderFrameView(const platform::MultiArray& encoderOutput, std::int64_t validLength,
                                   std::int64_t expectedHiddenSize)
    : array_(encoderOutput) {
  const auto& shape = encoderOutput.shape();
  if (shape.size() != 3)
    throw ASRError::processingFailed("Invalid encoder output shape: " + detail::shapeList(shape));
  if (shape[0] != 1)
    throw ASRError::processingFailed("Unsupported batch dimension: " + std::to_string(shape[0]));
  // With an expected size of 1024, {1, 1024, 188} puts time on axis 2 and {1, 188, 1024} puts it
  // on axis 1. If both axes match, axis 1 is taken as hidden.
  if (shape[1] == expectedHiddenSize) {
    hiddenAxis_ = 1;
    timeAxis_ = 2;
  } else if (shape[2] == expectedHiddenSize) {
    hiddenAxis_ = 2;
    timeAxis_ = 1;
  } else {
    throw ASRError::processingFailed("Encoder hidden size mismatch: " + detail::shapeList(shape) +
                                     ", expected " + std::to_string(expectedHiddenSize));
  }
  hiddenStride_ = encoderOutput.strides()[static_cast<std::size_t>(hiddenAxis_)];
  timeStride_ = encoderOutput.strides()[static_cast<std::size_t>(timeAxis_)];
  // Frames past validLength are left out: 188 time steps with a valid length of 120 give 120
  // frames. A zero or negative length is rejected below.
  count_ = std::min(shape[static_cast<std::size_t>(timeAxis_)], validLength);
  if (count_ < 1) throw ASRError::processingFailed("Encoder output has no frames");
  // The type must be checked before the cast, since the data is read as float from here on.
  if (encoderOutput.dataType() != platform::MultiArrayDataType::float32) {
    throw ASRError::processingFailed("Unsupported encoder output type: " +
                                     std::string(platform::dataTypeName(encoderOutput.dataType())));
  }
  basePointer_ = static_cast<const float*>(encoderOutput.dataPointer());
  // Arrays here never have negative strides; frame 0 starts at the data pointer.
  timeBaseOffset_ = 0;
  hiddenSize_ = expectedHiddenSize;
}

void EncoderFrameView::copyFrame(std::int64_t index, float* destination,
                                 std::int64_t destinationStride) const {
  if (index < 0 || index >= count_) {
    throw ASRError::processingFailed("Encoder frame index out of range: " + std::to_string(index));
  }
  // A zero stride would read the same element for every hidden value.
  if (hiddenStride_ == 0) throw ASRError::processingFailed("Invalid hidden stride: 0");
  if (!fitsInt32(hiddenSize_)) throw ASRError::processingFailed("Hidden size exceeds supported range");
  if (!fitsInt32(hiddenStride_)) throw ASRError::processingFailed("Hidden stride exceeds supported range");
  if (!fitsInt32(destinationStride))
    throw ASRError::processingFailed("Destination stride exceeds supported range");
  // Strides count floats, not bytes. For a tightly packed {1, 1024, 188} array the time stride is
  // 1 and the hidden stride 188, so frame 3 is gathered from elements 3, 191, 379 and so on.
  const float* source = basePointer_ + timeBaseOffset_ + index * timeStride_;
  detail::stridedCopy(source, hiddenStride_, destination, destinationStride, hiddenSize_);
}

namespace detail {

void stridedCopy(const float* source, std::int64_t sourceStride, float* destination,
                 std::int64_t destinationStride, std::int64_t count) {
  // Contiguous data on both sides moves as one block, and memmove allows the ranges to overlap.
  if (sourceStride == 1 && destinationStride == 1) {
    if (source != destination)
      std::memmove(destination, source, static_cast<std::size_t>(count) * sizeof(float));
    return;
  }
  // With a destination stride of 2, slots 0, 2, 4 and so on are written and those between keep
  // their values.
  for (std::int64_t i = 0; i < count; ++i) destination[i * destinationStride] = source[i * sourceStride];
}

}  // namespace detail
}  // namespace rivulet
