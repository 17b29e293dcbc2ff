/*
 * Generates small TorchScript models whose arithmetic is simple enough to predict, and serves them
 * through a pack source that only looks at local folders. The step models carry their state
 * through cache and position tensors that the caller must feed back, while the stateful model
 * changes its state in place; both add 0.01 x position to the initial latent and count steps for
 * the end-of-speech logit. Feature names and shapes in each description must agree with the keys
 * used in the script text beside it. tinyEnglishPack writes the whole set once, in the folder
 * depth that FolderPackSource expects.
 */
#include "tests/Rivulet/tts/reridavor/support/ReridaVorTestModels.hpp"

#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorPackFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::reridavor_testing {
namespace fs = std::filesystem;

namespace {

using platform::FeatureDescription;
using platform::MultiArrayDataType;
constexpr auto f32 = MultiArrayDataType::float32;
constexpr int kLayers = 6;
// 512 slots of 16 x 64 = 1024 values, twice over along the first axis.
const std::vector<std::int64_t> kCache{2, 1, 512, 16, 64};

// Declares the per-layer features under the same names that layerOutputs assigns. Cache outputs
// are numbered 2i + 1, so layer 0 returns new_cache_1_k and layer 5 returns new_cache_11_k, while
// inputs and positions use the plain layer index.
void addLayerFeatures(platform::ModelDescription& description) {
  for (int i = 0; i < kLayers; ++i) {
    description.inputs.push_back({"cache" + std::to_string(i), f32, kCache});
    description.inputs.push_back({"position" + std::to_string(i), f32, {1}});
    description.outputs.push_back({"new_cache_" + std::to_string(2 * i + 1) + "_k", f32, kCache});
    description.outputs.push_back({"new_pos_" + std::to_string(i), f32, {1}});
  }
}

// Layer outputs: caches passed through (layer 0 may be replaced), positions advanced.
std::string layerOutputs(const std::string& advance, const std::string& firstCache) {
  // The result is pasted into a Python function body, so the four-space indent of each line has to
  // match the surrounding script. Both arguments are script expressions, not values.
  std::string code;
  for (int i = 0; i < kLayers; ++i) {
    const std::string index = std::to_string(i);
    const std::string cache = i == 0 ? firstCache : "inputs[\"cache" + index + "\"]";
    code += "    out[\"new_cache_" + std::to_string(2 * i + 1) + "_k\"] = " + cache + "\n";
    code += "    out[\"new_pos_" + index + "\"] = inputs[\"position" + index + "\"] + " + advance + "\n";
  }
  return code;
}

void writeModels(const fs::path& root) {
  using testing_support::writeTorchScriptModel;
  platform::ModelDescription cond;
  cond.inputs = {{"conditioning", f32, {1, 256, 1024}}, {"valid_len", f32, {1}}};
  addLayerFeatures(cond);
  // Caches come back unchanged and each position grows by valid_len, so the conditioning values
  // leave no trace in this model's outputs.
  writeTorchScriptModel(root / "cond_prefill.mlmodelc", {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    out: Dict[str, Tensor] = {}
)" + layerOutputs("inputs[\"valid_len\"]", "inputs[\"cache0\"]") + R"(    return out
)",
                                                         .description = cond});

  platform::ModelDescription step;
  step.inputs = {{"sequence", f32, {1, 1, 32}}, {"bos_emb", f32, {32}}};
  addLayerFeatures(step);
  step.outputs.push_back({"hidden", f32, {1, 1, 1024}});
  step.outputs.push_back({"eos", f32, {1, 1, 1}});
  // The counter sits in the last slot of cache0 and survives only if the caller passes
  // new_cache_1_k back in. From a zero cache the logits run -7, -5, -3. The clone keeps the
  // caller's input tensor unmodified, and bos_emb is multiplied by zero so that it is read without
  // shifting a finite result.
  writeTorchScriptModel(root / "flowlm_step.mlmodelc", {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    counted = inputs["cache0"].clone()
    counted[1, 0, 511, 0, 0] = counted[1, 0, 511, 0, 0] + 1.0
    steps = counted[1, 0, 511, 0, 0]
    out: Dict[str, Tensor] = {}
    out["hidden"] = torch.zeros(1, 1, 1024) + inputs["position0"] * 0.01 + inputs["bos_emb"].mean() * 0.0
    out["eos"] = (steps * 2.0 - 9.0).reshape(1, 1, 1)
)" + layerOutputs("1.0", "counted") + R"(    return out
)",
                                                        .description = step});

  // Adds the first 32 hidden values to the initial latent. The step model fills hidden with 0.01 x
  // position, so at position 5 each latent value rises by 0.05.
  writeTorchScriptModel(
      root / "flow_decoder_fused.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"latent_final": inputs["latent_init"] + inputs["transformer_out"][:, :32]}
)",
       .description = {.inputs = {{"transformer_out", f32, {1, 1024}}, {"latent_init", f32, {1, 32}}},
                       .outputs = {{"latent_final", f32, {1, 32}}}}});

  // 32 latent values repeated 60 times fill the 1920 samples. The cache grows by 1 per call and
  // adds 0.001 of itself to the wave, so a decoder state that is dropped or reset between frames
  // changes the audio.
  writeTorchScriptModel(
      root / "mimi_decoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    wave = inputs["latent"].repeat(1, 60).reshape(1, 1, 1920) * 0.1 + inputs["attn0_cache"][0, 0] * 0.001
    return {"audio": wave, "attn0_cache": inputs["attn0_cache"] + 1.0}
)",
       .description = {.inputs = {{"latent", f32, {1, 32}}, {"attn0_cache", f32, {1, 4}}},
                       .outputs = {{"audio", f32, {1, 1, 1920}}, {"attn0_cache", f32, {1, 4}}}}});
}

}  // namespace

void writeStateModel(const fs::path& folder, const StateModelOptions& options) {
  platform::ModelDescription description;
  description.functions = {"prefill", "generate"};
  for (int i = 0; i < kLayers; ++i) {
    description.states.push_back({"k_cache" + std::to_string(i), options.stateType, options.stateShape});
    description.states.push_back({"v_cache" + std::to_string(i), options.stateType, options.stateShape});
  }
  // With an option off, the line is left out of the script and the output key is absent
  // altogether.
  const std::string newPosition =
      options.reportsPosition ? "    out[\"new_position\"] = inputs[\"position\"] + inputs[\"valid_len\"]\n"
                              : "";
  const std::string eos = options.reportsEos ? "    out[\"is_eos\"] = (steps * 2.0 - 9.0).reshape(1)\n" : "";
  // The views share memory with the states, so the assignments persist between calls. They need
  // 512 x 1024 elements, as the default shape has; another element count fails when the function
  // runs. Prefill at position 4 with 3 tokens fills rows 4 to 6 of k_cache0, while both counters
  // live in v_cache0 and cannot overwrite them. The sequence is multiplied by zero, yet a NaN in
  // it would still reach the latent.
  testing_support::writeTorchScriptModel(folder, {.source = R"(
def prefill(self, inputs: Dict[str, Tensor], state: Dict[str, Tensor]) -> Dict[str, Tensor]:
    n = int(inputs["valid_len"].item())
    p = int(inputs["position"].item())
    keys = state["k_cache0"].view(512, 1024)
    keys[p : p + n, 0] = inputs["conditioning"][0, :n, 0].to(keys.dtype)
    calls = state["v_cache0"].view(512, 1024)
    calls[510, 0] = calls[510, 0] + 1.0
    out: Dict[str, Tensor] = {}
)" + newPosition + R"(    return out

def generate(self, inputs: Dict[str, Tensor], state: Dict[str, Tensor]) -> Dict[str, Tensor]:
    counter = state["v_cache0"].view(512, 1024)
    counter[511, 0] = counter[511, 0] + 1.0
    steps = counter[511, 0].float()
    hidden = torch.zeros(1, 32) + inputs["position"] * 0.01
    out: Dict[str, Tensor] = {}
    out["latent_final"] = inputs["latent_init"] + hidden + inputs["sequence"].reshape(1, 32) * 0.0
)" + eos + R"(    return out
)",
                                                  .description = description});
}

namespace {

void writeSharedEncoder(const fs::path& repoRoot) {
  // 240000 samples split into 125 frames of 1920. keepdim leaves a last axis of length 1 for
  // repeat to widen to 1024.
  testing_support::writeTorchScriptModel(
      repoRoot / "mimi_encoderv2.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = inputs["audio"].reshape(1, 125, 1920).mean(dim=2, keepdim=True)
    return {"conditioning": frames.repeat(1, 1, 1024)}
)",
       .description = {.inputs = {{"audio", f32, {1, 1, 240000}}},
                       .outputs = {{"conditioning", f32, {1, 125, 1024}}}}});
}

}  // namespace

const fs::path& tinyEnglishPack() {
  // base is declared before root because root's initializer builds inside it; the directory then
  // lasts until static destruction.
  static const testing_support::TemporaryDirectory base;
  static const fs::path root = [] {
    const fs::path languageRoot = base / "pocket-tts" / "v2.1" / "english";
    // 40 rows cover the 33 ids of the fixture tokenizer.
    writeConstants(languageRoot, 40, true, kLayers);
    writeModels(languageRoot);
    writeStateModel(languageRoot / "pocket_state.mlmodelc");
    writeSharedEncoder(base / "pocket-tts");
    return languageRoot;
  }();
  return root;
}

ReridaVorVoiceData FolderPackSource::ensureVoice(const std::string& name, ReridaVorLanguage,
                                                 const fs::path& languageRoot) {
  return ReridaVorConstantsLoader::loadVoice(name, languageRoot);
}

std::optional<fs::path> FolderPackSource::ensurePackMimiEncoder(ReridaVorLanguage,
                                                                const std::optional<fs::path>&) {
  // Looked up on every call, so an encoder added to the folder later is picked up. tinyEnglishPack
  // writes none, which gives nullopt.
  const fs::path local = root_ / "mimi_encoderv3.mlmodelc";
  if (fs::exists(local)) return local;
  return std::nullopt;
}

fs::path FolderPackSource::ensureMimiEncoder(const std::optional<fs::path>&) {
  // The path is returned without checking that it exists. The root must not end in a separator, or
  // the first parent_path would strip only that and the result would be one folder too deep.
  return root_.parent_path().parent_path() / "mimi_encoderv2.mlmodelc";
}

}  // namespace rivulet::reridavor_testing
