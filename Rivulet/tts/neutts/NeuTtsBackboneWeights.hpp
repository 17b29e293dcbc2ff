// The weights of the NeuTTS language model's decode step and its geometry, as the converter's
// decode model holds them: a transformer of grouped-query attention with rotary positions,
// gated feed-forward layers and RMS norms.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ml/ModelTensors.hpp"

namespace rivulet {

struct NeuTtsBackboneGeometry {
  std::int64_t vocab = 0;
  std::int64_t hidden = 0;
  std::int64_t layers = 0;
  std::int64_t heads = 0;
  std::int64_t keyValueHeads = 0;
  std::int64_t intermediate = 0;
  std::int64_t context = 2048;
  float eps = 1e-6F;
  double theta = 1e6;

  std::int64_t headSize() const { return hidden / heads; }
};

// One layer's weights as the checkpoint lays them (outputs × inputs).
struct NeuTtsLayerWeights {
  std::vector<float> inputNorm, q, qBias, k, kBias, v, vBias, o, postNorm, gate, up, down;
};

struct NeuTtsBackboneWeights {
  NeuTtsBackboneGeometry geometry;
  std::vector<float> embed;  // vocab × hidden
  std::vector<float> norm;   // hidden
  std::vector<float> head;   // vocab × hidden
  // One per layer; layers given the same weights share them.
  std::vector<std::shared_ptr<const NeuTtsLayerWeights>> layers;

  // The weights of a converted decode model (its tensors "embed", "lm_head", "norm",
  // "inv_freq" in float64, "layers.<i>.q.weight" ... and numbers "heads", "kv_heads", "eps"); none when
  // it is not one (a model of another form). Throws NeuTtsError(missingOutput) for one whose
  // tensors do not fit together.
  static std::optional<NeuTtsBackboneWeights> fromDecodeModel(const platform::ModelTensors& model);
};

}  // namespace rivulet
