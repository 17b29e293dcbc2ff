/*
 * Builds the backbone's plain float arrays and geometry from a converted decode model's named
 * tensors and numbers. Sizes come from tensor shapes, head counts and epsilon from the numbers,
 * and the layer count from probing names upward from zero. A model without the identifying names
 * gives none, while one that has them but lacks another tensor throws.
 */
#include "Rivulet/tts/neutts/NeuTtsBackboneWeights.hpp"

#include <cmath>
#include <string>

#include "Rivulet/tts/neutts/NeuTtsError.hpp"

namespace rivulet {
namespace {

using Tensors = std::map<std::string, platform::ModelTensors::Tensor>;

// Copies a tensor's values out by name. Only the name's presence is checked here; element counts
// are not compared with the geometry.
std::vector<float> take(const Tensors& tensors, const std::string& name) {
  const auto found = tensors.find(name);
  if (found == tensors.end()) throw NeuTtsError::missingOutput("decode model tensor " + name);
  return found->second.values;
}

}  // namespace

std::optional<NeuTtsBackboneWeights> NeuTtsBackboneWeights::fromDecodeModel(
    const platform::ModelTensors& model) {
  const Tensors& t = model.tensors;
  const auto embed = t.find("embed");
  const auto inverse = t.find("inv_freq");
  const auto gate = t.find("layers.0.gate.weight");
  // These names mark the decode model's form, so a missing one means another kind of model and not
  // an error. From here on, anything absent throws.
  if (embed == t.end() || inverse == t.end() || gate == t.end() || !t.contains("lm_head") ||
      !model.numbers.contains("heads") || !model.numbers.contains("kv_heads") ||
      !model.numbers.contains("eps"))
    return std::nullopt;
  // The shapes are indexed at 0 and 1 below, and theta is taken from the second frequency, so
  // shorter ones must be refused first.
  if (embed->second.shape.size() != 2 || gate->second.shape.size() != 2 || inverse->second.doubles.size() < 2)
    throw NeuTtsError::missingOutput("decode model tensors embed/inv_freq/gate");
  NeuTtsBackboneGeometry g;
  g.vocab = embed->second.shape[0];
  g.hidden = embed->second.shape[1];
  g.heads = static_cast<std::int64_t>(model.numbers.at("heads"));
  g.keyValueHeads = static_cast<std::int64_t>(model.numbers.at("kv_heads"));
  g.intermediate = gate->second.shape[0];
  g.eps = static_cast<float>(model.numbers.at("eps"));
  // inv_freq[i] = θ^(−2i / head size): θ from the second.
  const auto headSize = static_cast<double>(2 * inverse->second.doubles.size());
  // With 64 frequencies the head size is 128 and the second frequency is θ^(−1/64), so raising it
  // to −64 gives θ back.
  g.theta = std::pow(inverse->second.doubles[1], -headSize / 2.0);
  // Without this number the geometry keeps its default of 2048 positions.
  if (model.numbers.contains("context")) g.context = static_cast<std::int64_t>(model.numbers.at("context"));
  while (t.contains("layers." + std::to_string(g.layers) + ".q.weight")) ++g.layers;

  NeuTtsBackboneWeights weights{.geometry = g,
                                .embed = embed->second.values,
                                .norm = take(t, "norm"),
                                .head = take(t, "lm_head"),
                                .layers = {}};
  // The probe above stopped at the first index without a q.weight, so these indexes run without a
  // gap and each has at least that tensor.
  for (std::int64_t index = 0; index < g.layers; ++index) {
    const std::string p = "layers." + std::to_string(index) + ".";
    weights.layers.push_back(
        std::make_shared<const NeuTtsLayerWeights>(NeuTtsLayerWeights{.inputNorm = take(t, p + "input_norm"),
                                                                      .q = take(t, p + "q.weight"),
                                                                      .qBias = take(t, p + "q.bias"),
                                                                      .k = take(t, p + "k.weight"),
                                                                      .kBias = take(t, p + "k.bias"),
                                                                      .v = take(t, p + "v.weight"),
                                                                      .vBias = take(t, p + "v.bias"),
                                                                      .o = take(t, p + "o.weight"),
                                                                      .postNorm = take(t, p + "post_norm"),
                                                                      .gate = take(t, p + "gate.weight"),
                                                                      .up = take(t, p + "up.weight"),
                                                                      .down = take(t, p + "down.weight")}));
  }
  return weights;
}

}  // namespace rivulet
