// The single model steps of the token-and-duration decoding: one joint prediction on one
// encoder frame, the normalisation of a prediction-network output into the joint's
// [1, 640, 1] input, and the reading of the joint's optional top-K outputs.
//
// Owns the prediction options every decoder and joint prediction of its decoder uses; each
// step replaces their output backings before it predicts. Thread-compatible: one decoding
// at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/parakeet/tdt/EncoderFrameView.hpp"
#include "Rivulet/asr/parakeet/tdt/ReusableJointInputProvider.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtJointDecision.hpp"
#include "Rivulet/ml/OutputBackings.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

// The arrays every joint step of one decoding call reuses. Arrays are handles: these share
// their memory with the decoding call's own.
struct JointStepBuffers {
  // The joint's "encoder_step" input, [1, H, 1] float32: each step copies its frame in,
  // one value per step along axis 1.
  platform::MultiArray encoderStep;
  // The joint's input over encoderStep and the prepared decoder step.
  const ReusableJointInputProvider& input;
  // Backings of the "token_id", "token_prob" and "duration" outputs.
  platform::MultiArray tokenIdBacking;
  platform::MultiArray tokenProbBacking;
  platform::MultiArray durationBacking;
};

class TdtModelInference {
 public:
  detail::PredictionOptions predictionOptions{};

  // Copies frame `timeIndex` of `encoderFrames` into buffers.encoderStep, predicts with
  // `model` on buffers.input with the outputs backed by the buffers' arrays, and reads the
  // decision; with `needsTopK` also "top_k_ids" and "top_k_logits". Throws the frame
  // copy's errors, the model's errors unchanged, and ASRError::processingFailed for a
  // missing or non-scalar output or an unpaired or uneven top-K.
  TdtJointDecision runJointPrepared(const EncoderFrameView& encoderFrames, std::int64_t timeIndex,
                                    platform::Model& model, const JointStepBuffers& buffers, bool needsTopK);

  // runJointPrepared after its frame copy: predicts with `model` (a joint, or its decision
  // step) on `input` and reads the decision, with the same errors.
  TdtJointDecision runDecision(platform::Model& model, const platform::FeatureProvider& input,
                               const JointStepBuffers& buffers, bool needsTopK);

  // Copies the 640 values of a "decoder" output of shape [1, 640, 1] or [1, 1, 640] into
  // `destination` (which must be [1, 640, 1] float32) or into a new zeroed array, and
  // returns it. Throws ASRError::processingFailed with the shape in the message for a
  // wrong rank, batch, type, width or time axis, or a wrong destination.
  static platform::MultiArray normalizeDecoderProjection(const platform::MultiArray& projection,
                                                         std::optional<platform::MultiArray> destination);

  // The elements of an int32 (float32) output, widened; nullopt when the provider has no
  // such feature. Throws ASRError::processingFailed("Expected Int32 for <key>, got <raw
  // type>") for another element type.
  static std::optional<std::vector<std::int64_t>> extractInt32Array(const platform::FeatureProvider& provider,
                                                                    const std::string& key);
  static std::optional<std::vector<float>> extractFloat32Array(const platform::FeatureProvider& provider,
                                                               const std::string& key);
};

}  // namespace rivulet
