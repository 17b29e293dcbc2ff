/*
 * Runs single joint predictions and reshapes prediction-network output for the joint. A prepared
 * step copies one encoder frame into the shared step array, then hands over to the decision step,
 * which points the outputs at reusable arrays, predicts, and checks shapes before reading values.
 * Top-K lists are read only on request and must arrive as a matching pair. The decoder
 * normalisation is separate and stateless: it finds the 640-wide axis and copies along it into the
 * joint's layout. Shape and type mismatches become processing errors that carry the details.
 */
#include "Rivulet/asr/parakeet/tdt/TdtModelInference.hpp"

#include <limits>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/tdt/detail/ShapeText.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/ml/ANEMemoryUtils.hpp"
#include "Rivulet/models/ParakeetFeatureNames.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// The numbers the original model runtime gives its element types, kept in messages so
// that logs read the same everywhere.
std::int64_t rawTypeValue(MultiArrayDataType type) {
  // Reached only for a type mismatch message: a float32 array under "top_k_ids" reads "Expected
  // Int32 for top_k_ids, got 65568". A value outside the listed types gives 0.
  switch (type) {
    case MultiArrayDataType::float16:
      return 65552;
    case MultiArrayDataType::float32:
      return 65568;
    case MultiArrayDataType::float64:
      return 65600;
    case MultiArrayDataType::int32:
      return 131104;
    case MultiArrayDataType::int64:
      return 131136;
    case MultiArrayDataType::int8:
      return 131080;
  }
  return 0;
}

// Both limits are included: 2147483647 fits, 2147483648 does not.
bool fitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// Turns an absent output into an error that names it, so the caller can use the array without a
// check.
MultiArray requiredScalar(const platform::FeatureProvider& output, const std::string& name) {
  std::optional<MultiArray> value = output.featureValue(name);
  if (!value) throw ASRError::processingFailed("Joint decision output missing " + name);
  return *value;
}

// Absence is a normal result, while a present feature of another type is an error, so a model with
// a changed output type is not mistaken for one without top-K. Values are read by element index
// and converted to T one by one.
template <typename T>
std::optional<std::vector<T>> extractArray(const platform::FeatureProvider& provider, const std::string& key,
                                           MultiArrayDataType expected, const char* expectedName) {
  std::optional<MultiArray> value = provider.featureValue(key);
  if (!value) return std::nullopt;
  if (value->dataType() != expected) {
    throw ASRError::processingFailed(std::string("Expected ") + expectedName + " for " + key + ", got " +
                                     std::to_string(rawTypeValue(value->dataType())));
  }
  std::vector<T> elements(static_cast<std::size_t>(value->count()));
  for (std::int64_t i = 0; i < value->count(); ++i) {
    elements[static_cast<std::size_t>(i)] = static_cast<T>(value->value(i));
  }
  return elements;
}

}  // namespace

TdtJointDecision TdtModelInference::runJointPrepared(const EncoderFrameView& encoderFrames,
                                                     std::int64_t timeIndex, platform::Model& model,
                                                     const JointStepBuffers& buffers, bool needsTopK) {
  // The step array's memory taken in place: no copy of the frame beyond the one into it.
  const MultiArray& encoderStep = buffers.encoderStep;
  // Must come before the prediction, since buffers.input reads this same array. The stride of axis
  // 1 is passed because the H values need not be adjacent in memory.
  encoderFrames.copyFrame(timeIndex, encoderStep.data<float>(), encoderStep.strides()[1]);
  return runDecision(model, buffers.input, buffers, needsTopK);
}

TdtJointDecision TdtModelInference::runDecision(platform::Model& model,
                                                const platform::FeatureProvider& input,
                                                const JointStepBuffers& buffers, bool needsTopK) {
  // The options are shared with the decoder's predictions, so the backings are replaced on each
  // call; those left by an earlier step would name other outputs.
  predictionOptions.outputBackings = {{ParakeetFeatureNames::tokenId, buffers.tokenIdBacking},
                                      {ParakeetFeatureNames::tokenProb, buffers.tokenProbBacking},
                                      {ParakeetFeatureNames::duration, buffers.durationBacking}};
  const platform::DictionaryFeatureProvider output = detail::predict(model, input, predictionOptions);

  const MultiArray tokenId = requiredScalar(output, ParakeetFeatureNames::tokenId);
  const MultiArray tokenProb = requiredScalar(output, ParakeetFeatureNames::tokenProb);
  const MultiArray duration = requiredScalar(output, ParakeetFeatureNames::duration);
  // Checked before element 0 is read, so an empty array is refused as well as one with several
  // values.
  if (tokenId.count() != 1 || tokenProb.count() != 1 || duration.count() != 1) {
    throw ASRError::processingFailed("Joint decision returned unexpected tensor shapes");
  }
  TdtJointDecision decision;
  decision.tokenId = static_cast<std::int32_t>(tokenId.value(0));
  decision.probability = static_cast<float>(tokenProb.value(0));
  decision.durationBin = static_cast<std::int32_t>(duration.value(0));
  // Without the request the top-K outputs are neither read nor validated, and both fields stay
  // absent.
  if (!needsTopK) return decision;

  decision.topKIds = extractInt32Array(output, ParakeetFeatureNames::topKIds);
  decision.topKLogits = extractFloat32Array(output, ParakeetFeatureNames::topKLogits);
  // One list without the other is useless: ids and logits are matched by position.
  if (decision.topKIds.has_value() != decision.topKLogits.has_value()) {
    throw ASRError::processingFailed(
        "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)");
  }
  // Testing the ids alone is enough here, because the check above has shown that the logits are
  // present too.
  if (decision.topKIds && decision.topKIds->size() != decision.topKLogits->size()) {
    throw ASRError::processingFailed(
        "Joint decision top-K length mismatch: " + std::to_string(decision.topKIds->size()) + " vs " +
        std::to_string(decision.topKLogits->size()));
  }
  return decision;
}

MultiArray TdtModelInference::normalizeDecoderProjection(const MultiArray& projection,
                                                         std::optional<MultiArray> destination) {
  const auto& shape = projection.shape();
  if (shape.size() != 3) {
    throw ASRError::processingFailed("Invalid decoder projection rank: " + detail::shapeList(shape));
  }
  if (shape[0] != 1) {
    throw ASRError::processingFailed("Unsupported decoder batch dimension: " + std::to_string(shape[0]));
  }
  if (projection.dataType() != MultiArrayDataType::float32) {
    throw ASRError::processingFailed("Unsupported decoder projection type: " +
                                     std::string(platform::dataTypeName(projection.dataType())));
  }
  // The width decides which layout this is: [1, 1, 640] gives hidden axis 2 and [1, 640, 1] gives
  // hidden axis 1. The last axis is tested first, so [1, 640, 640] picks axis 2 and is then
  // refused for a time axis of 640.
  std::size_t hiddenAxis = 0;
  std::size_t timeAxis = 0;
  if (shape[2] == ASRConstants::decoderHiddenSize) {
    hiddenAxis = 2;
    timeAxis = 1;
  } else if (shape[1] == ASRConstants::decoderHiddenSize) {
    hiddenAxis = 1;
    timeAxis = 2;
  } else {
    throw ASRError::processingFailed("Decoder projection hidden size mismatch: " + detail::shapeList(shape));
  }
  if (shape[timeAxis] != 1) {
    throw ASRError::processingFailed("Decoder projection time axis must be 1: " + detail::shapeList(shape));
  }

  const std::vector<std::int64_t> stepShape{1, ASRConstants::decoderHiddenSize, 1};
  // A supplied destination is written in place and must match exactly, as the copy below writes
  // 640 values without further bounds checks.
  if (destination) {
    if (destination->dataType() != MultiArrayDataType::float32 || destination->shape() != stepShape) {
      throw ASRError::processingFailed("Prepared decoder step shape mismatch: " +
                                       detail::shapeSizes(destination->shape()));
    }
  } else {
    destination = ANEMemoryUtils::createAlignedArray(stepShape, MultiArrayDataType::float32, true);
  }
  // Strides are counted in elements along the 640-wide axis of each array. If the source stride
  // were 1 and the destination stride 16, value 3 would move from offset 3 to offset 48.
  const std::int64_t destinationStride = destination->strides()[1];
  const std::int64_t sourceStride = projection.strides()[hiddenAxis];
  if (!fitsInt32(destinationStride)) {
    throw ASRError::processingFailed("Decoder destination stride exceeds supported range");
  }
  if (!fitsInt32(sourceStride))
    throw ASRError::processingFailed("Decoder projection stride exceeds supported range");
  detail::stridedCopy(projection.data<float>(), sourceStride, destination->data<float>(), destinationStride,
                      ASRConstants::decoderHiddenSize);
  // When the caller supplied the array, the returned handle shares its memory, so the next call
  // with that destination overwrites these values.
  return *destination;
}

std::optional<std::vector<std::int64_t>> TdtModelInference::extractInt32Array(
    const platform::FeatureProvider& provider, const std::string& key) {
  return extractArray<std::int64_t>(provider, key, MultiArrayDataType::int32, "Int32");
}

std::optional<std::vector<float>> TdtModelInference::extractFloat32Array(
    const platform::FeatureProvider& provider, const std::string& key) {
  return extractArray<float>(provider, key, MultiArrayDataType::float32, "Float32");
}

}  // namespace rivulet
