// One multilingual model folder loaded once and shared by reference between recognizers:
// the models, the tokenizer and the configuration. Each recognizer that adopts the set
// makes its own per-stream state (encoder state, caches, buffers, prediction options).
// Immutable; the models serve predictions from several recognizers at once.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualStreamingConfig.hpp"
#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualTokenizer.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

struct SharedNemotronMultilingualModels {
  std::shared_ptr<platform::Model> encoder;
  std::shared_ptr<platform::Model> decoder;
  std::shared_ptr<platform::Model> joint;
  std::shared_ptr<platform::Model> decoderJoint;           // fused step with logits
  std::shared_ptr<platform::Model> decoderJointArgmax;     // fused step returning the token
  std::shared_ptr<platform::Model> decoderJointNoEncProj;  // fused step over a projected frame
  std::shared_ptr<platform::Model> jointNoEncProjBatched;  // joint over K projected frames
  bool encoderIsStateful = false;
  NemotronMultilingualStreamingConfig config;
  std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
  platform::ModelConfiguration mlConfiguration;

  // Reads `folder` once: "metadata.json", the encoder, the bare decoder and joint, the first
  // fused step present (argmax, then without projection, then with logits), the batched
  // joint (its compute units from RIVULET_JOINT_BATCHED_CU) and "tokenizer.json". A
  // package is compiled for the load and not kept. Without `configuration`: CPU and Neural
  // Engine, low-precision accumulation allowed. Throws ASRError(processingFailed) for a
  // missing "metadata.json" or encoder, a folder with no decode path, or a batched joint
  // without both bare models; and the configuration's, compiler's, loader's and
  // tokenizer's errors.
  static SharedNemotronMultilingualModels preload(
      const std::filesystem::path& folder, const std::optional<platform::ModelConfiguration>& configuration,
      const FolderModelLoader& loader = platformModelLoader());
};

}  // namespace rivulet
