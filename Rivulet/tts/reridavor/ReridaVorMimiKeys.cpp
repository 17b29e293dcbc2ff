#include "Rivulet/tts/reridavor/ReridaVorMimiKeys.hpp"

#include <deque>

#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"
#include "Rivulet/tts/reridavor/detail/SafetensorsHeader.hpp"

namespace rivulet {

const std::array<std::string_view, 24> ReridaVorMimiKeys::canonicalStateOrder = {
    "upsample_partial", "attn0_cache",      "attn0_offset",    "attn1_cache",      "attn1_offset",
    "conv0_prev",       "conv0_first",      "convtr0_partial", "res0_conv0_prev",  "res0_conv0_first",
    "res0_conv1_prev",  "res0_conv1_first", "convtr1_partial", "res1_conv0_prev",  "res1_conv0_first",
    "res1_conv1_prev",  "res1_conv1_first", "convtr2_partial", "res2_conv0_prev",  "res2_conv0_first",
    "res2_conv1_prev",  "res2_conv1_first", "conv_final_prev", "conv_final_first",
};

ReridaVorMimiKeys::DiscoveryError ReridaVorMimiKeys::DiscoveryError::unmatchedStateInput(
    const std::string& name, const std::vector<std::int64_t>& shape) {
  return {Kind::unmatchedStateInput, "ReridaVOR Mimi decoder: no output of shape " +
                                         detail::formatShape(shape) + " for state input '" + name + "'"};
}

ReridaVorMimiKeys::DiscoveryError ReridaVorMimiKeys::DiscoveryError::missingAudioOutput() {
  return {Kind::missingAudioOutput, "ReridaVOR Mimi decoder is missing a [1, 1, 1920] audio output"};
}

ReridaVorMimiKeys ReridaVorMimiKeys::discover(const platform::ModelDescription& model) {
  const std::vector<std::int64_t> audioShape{1, 1, 1920};
  ReridaVorMimiKeys keys;
  const platform::FeatureDescription* audio = nullptr;
  for (const platform::FeatureDescription& output : model.outputs) {
    if (output.shape == audioShape) {
      audio = &output;
      break;
    }
  }
  if (audio == nullptr) throw DiscoveryError::missingAudioOutput();
  keys.audioOutput = audio->name;
  for (const platform::FeatureDescription& input : model.inputs) {
    if (input.name != "latent") keys.stateShapes[input.name] = input.shape;
  }

  std::map<std::string, bool> sameNameOutput;
  std::map<std::vector<std::int64_t>, std::vector<std::string>> groups;
  for (const platform::FeatureDescription& output : model.outputs) {
    if (&output == audio) continue;
    if (keys.stateShapes.contains(output.name)) {
      sameNameOutput[output.name] = true;
    } else {
      groups[output.shape].push_back(output.name);
    }
  }
  std::map<std::vector<std::int64_t>, std::deque<std::string>> queues;
  for (auto& [shape, names] : groups) {
    detail::sortByKey(names, &ReridaVorLayerKeys::trailingNumber);
    queues[shape] = std::deque<std::string>(names.begin(), names.end());
  }
  for (std::string_view canonical : canonicalStateOrder) {
    const std::string name(canonical);
    const auto shape = keys.stateShapes.find(name);
    if (shape == keys.stateShapes.end()) continue;
    if (sameNameOutput.contains(name)) {
      keys.stateMapping.push_back({name, name});
      continue;
    }
    auto queue = queues.find(shape->second);
    if (queue == queues.end() || queue->second.empty()) {
      throw DiscoveryError::unmatchedStateInput(name, shape->second);
    }
    keys.stateMapping.push_back({name, queue->second.front()});
    queue->second.pop_front();
  }
  return keys;
}

}  // namespace rivulet
