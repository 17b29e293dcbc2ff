/*
 * Allocates, copies and clears the tensors that pass between chunks, and fills the per-chunk input
 * around them. Tensor shapes come from the model's metadata alone, and loadInputs() holds callers
 * to those sizes. Copying and resetting both walk namedTensors(), so a tensor listed there is
 * covered by both.
 */
#include "Rivulet/diarization/lseend/LSEENDState.hpp"

#include <algorithm>

#include "Rivulet/diarization/lseend/LSEENDError.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

MultiArray zeros(std::vector<std::int64_t> shape) {
  return MultiArray(std::move(shape), MultiArrayDataType::float32);
}

}  // namespace

// Shapes must match what the model declares. For example, 256 units and 4 heads give a headDim()
// of 64, and a convDelay of 9 gives a CNN window 18 long.
LSEENDState::LSEENDState(const LSEENDMetadata& m)
    : encRetKv(zeros({m.encNLayers, 1, m.nHeads, m.headDim(), m.headDim()})),
      encRetScale(zeros({m.encNLayers, 1})),
      encConvCache(zeros({m.encNLayers, 1, m.convKernelSize, m.nUnits})),
      cnnWindow(zeros({1, m.nUnits, 2 * m.convDelay})),
      decRetKv(zeros({m.decNLayers, m.maxNspks, m.nHeads, m.headDim(), m.headDim()})),
      decRetScale(zeros({m.decNLayers, 1})) {}

LSEENDState LSEENDState::copy() const {
  LSEENDState copied;
  const auto from = namedTensors();
  const auto to = copied.namedTensors();
  // Both arrays come from the same named() helper, so index i is the same tensor on both sides.
  // The targets start default-constructed and are replaced whole.
  for (std::size_t i = 0; i < from.size(); ++i) *to[i].second = from[i].second->copy();
  return copied;
}

void LSEENDState::reset() {
  for (const auto& [name, tensor] : namedTensors()) tensor->fill(0);
}

LSEENDInput::LSEENDInput(const LSEENDMetadata& metadata)
    : state(metadata),
      melFeatures(zeros({1, metadata.melFrames(), metadata.nMels})),
      decoderMask(zeros({metadata.chunkSize})) {}

// Each call overwrites the whole mask and all mel frames, so nothing of the previous chunk
// remains; the state is not touched.
void LSEENDInput::loadInputs(std::span<const float> mel, std::span<const float> mask,
                             std::optional<std::int64_t> warmup) {
  if (static_cast<std::int64_t>(mask.size()) != decoderMask.count()) {
    throw LSEENDError::invalidInputSize(static_cast<std::int64_t>(mask.size()), decoderMask.count());
  }
  std::copy(mask.begin(), mask.end(), decoderMask.data<float>());
  if (static_cast<std::int64_t>(mel.size()) != melFeatures.count()) {
    throw LSEENDError::invalidInputSize(static_cast<std::int64_t>(mel.size()), melFeatures.count());
  }
  std::copy(mel.begin(), mel.end(), melFeatures.data<float>());
  // Zeros are counted anywhere in the mask, while predict() drops that many leading rows, so the
  // zeros are expected to come first: 0, 0, 1, 1 gives 2. A count given by the caller is stored as
  // is, and predict() clamps it.
  warmupFrames = warmup.value_or(std::count(mask.begin(), mask.end(), 0.0f));
}

}  // namespace rivulet
