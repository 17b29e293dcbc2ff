/*
 * Allocates, clears and refreshes the recurrent state. Construction gives the hidden and the cell
 * state an array each. Reset writes zeros through the existing storage, while update swaps in the
 * arrays a network run returned, and that difference decides what other copies of the state see.
 */
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"

#include <stdexcept>
#include <string>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/ml/ANEMemoryUtils.hpp"
#include "Rivulet/models/ParakeetFeatureNames.hpp"

namespace rivulet {
namespace {

platform::MultiArray zeroedStateArray(std::int64_t layers) {
  // Checked before allocating, so a zero or negative layer count does not become an array
  // dimension.
  if (layers < 1) {
    throw std::invalid_argument("A decoder state needs at least one layer, got " + std::to_string(layers));
  }
  platform::MultiArray array = ANEMemoryUtils::createAlignedArray(
      {layers, 1, ASRConstants::decoderHiddenSize}, platform::MultiArrayDataType::float32, true);
  array.fill(0);
  return array;
}

}  // namespace

TdtDecoderState::TdtDecoderState(std::int64_t decoderLayers)
    : hiddenState(zeroedStateArray(decoderLayers)), cellState(zeroedStateArray(decoderLayers)) {}

void TdtDecoderState::reset() {
  hiddenState.fill(0);
  cellState.fill(0);
  lastToken.reset();
  predictorOutput.reset();
  timeJump.reset();
}

void TdtDecoderState::update(const platform::FeatureProvider& decoderOutput) {
  // A missing output keeps the current array, so either half can change alone.
  if (auto hidden = decoderOutput.featureValue(ParakeetFeatureNames::hiddenOut))
    hiddenState = std::move(*hidden);
  if (auto cell = decoderOutput.featureValue(ParakeetFeatureNames::cellOut)) cellState = std::move(*cell);
}

}  // namespace rivulet
