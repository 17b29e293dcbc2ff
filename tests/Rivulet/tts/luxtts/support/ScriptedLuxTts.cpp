/*
 * Lays out a repository of model files and routes predictions on them to one method, which picks
 * its reply by the model's name. The decoder's times add up over calls, while the guidance, mask
 * and mel hold the last call's values. The loader captures this object, so it must outlive the
 * stores made from it.
 */
#include "tests/Rivulet/tts/luxtts/support/ScriptedLuxTts.hpp"

#include <optional>

namespace rivulet::luxtts_testing {

using platform::FeatureDictionary;
using platform::FeatureProvider;
using platform::MultiArray;
using platform::MultiArrayDataType;

ScriptedLuxTts::ScriptedLuxTts() {
  const auto repo = cacheBase / "luxtts";
  writeModelFiles(repo, {"gpu/TextEncoder.mlmodelc", "gpu/FmDecoder.mlmodelc", "vocoder/Vocoder282.mlmodelc",
                         "vocoder/Vocoder555.mlmodelc"});
  testing_support::writeFile(repo / "tokens.txt", "_\t0\na\t1\nb\t2\n");
  testing_support::writeFile(repo / "config.json", "{}");
}

LuxTtsModelStore::ModelLoader ScriptedLuxTts::loader() {
  return ScriptedModelLoads::loader(
      [](const auto& path) {
        // The last two path parts form the name, such as "gpu/FmDecoder.mlmodelc"; answer compares
        // against exactly this form.
        return path.parent_path().filename().string() + "/" + path.filename().string();
      },
      [this](const std::string& name, const FeatureProvider& input) { return answer(name, input); });
}

std::shared_ptr<LuxTtsModelStore> ScriptedLuxTts::store(std::string variant) {
  return std::make_shared<LuxTtsModelStore>(cacheBase.path(), variant, std::nullopt, loader());
}

FeatureDictionary ScriptedLuxTts::answer(const std::string& name, const FeatureProvider& input) {
  if (name == "gpu/TextEncoder.mlmodelc") {
    MultiArray embeds({1, 256, 100}, MultiArrayDataType::float32);
    embeds.fill(0.5);
    return {{"token_embeds", embeds}};
  }
  if (name == "gpu/FmDecoder.mlmodelc") {
    times.push_back(input.featureValue("t")->value(0));
    guidance = input.featureValue("guidance_scale")->value(0);
    frameMask = *input.featureValue("padding_mask");
    MultiArray v({1, 1024, 100}, MultiArrayDataType::float32);
    v.fill(0.0);  // the state stays the seeded noise
    return {{"v", v}};
  }
  // Names other than the two above are taken as vocoders. The bucket is read from the mel's third
  // dimension, so one branch serves both sizes.
  vocoderMel = input.featureValue("mel")->copy();
  MultiArray audio({1, vocoderMel.shape()[2] * 512}, MultiArrayDataType::float32);
  audio.fill(outputLevel);
  return {{"audio", audio}};
}

}  // namespace rivulet::luxtts_testing
