// A tiny ReridaVOR english pack built once per test run: six-layer conditioning and flow-LM
// models over the real cache shapes, a fused flow decoder and a one-state Mimi decoder,
// with the fixture constants and the voice "alba". The flow-LM step counts its own steps
// in a spare cache slot and raises its end-of-speech logit above -4 on the third. The
// shared Mimi encoder two folders up gives each 1920-sample frame its mean, 1024 times.
// Its stateful model ("pocket_state.mlmodelc") computes what those step models compute,
// with its step counter in the half-precision state, so both placements speak alike.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorPackSource.hpp"
#include "platform/ml/MultiArrayDataType.hpp"

namespace rivulet::reridavor_testing {

struct StateModelOptions {
  bool reportsPosition = true;  // "new_position" from prefill
  bool reportsEos = true;       // "is_eos" from generate
  platform::MultiArrayDataType stateType = platform::MultiArrayDataType::float16;
  std::vector<std::int64_t> stateShape{1, 512, 16, 64};
};

// A six-layer stateful model with functions "prefill" and "generate". Prefill writes the
// first value of each token into k_cache0 at its position and counts its calls in
// v_cache0 row 510; generate counts its calls in row 511, returns latent_init + 0.01 x
// position and an end-of-speech logit of 2 x count - 9.
void writeStateModel(const std::filesystem::path& folder, const StateModelOptions& options = {});

// The folder of the built pack (created on first use, kept for the run).
const std::filesystem::path& tinyEnglishPack();

// A pack source over a prepared language root: no network; voices read from its files.
class FolderPackSource : public ReridaVorPackSource {
 public:
  explicit FolderPackSource(std::filesystem::path languageRoot) : root_(std::move(languageRoot)) {}
  std::filesystem::path ensureModels(ReridaVorLanguage, const std::optional<std::filesystem::path>&,
                                     ReridaVorPrecision, ReridaVorModelPlacement) override {
    ++modelCalls;
    return root_;
  }
  ReridaVorVoiceData ensureVoice(const std::string& name, ReridaVorLanguage,
                                 const std::filesystem::path& languageRoot) override;
  // The pack's "mimi_encoderv3.mlmodelc" when present.
  std::optional<std::filesystem::path> ensurePackMimiEncoder(
      ReridaVorLanguage, const std::optional<std::filesystem::path>&) override;
  // "mimi_encoderv2.mlmodelc" two folders above the pack.
  std::filesystem::path ensureMimiEncoder(const std::optional<std::filesystem::path>&) override;
  int modelCalls = 0;

 private:
  std::filesystem::path root_;
};

}  // namespace rivulet::reridavor_testing
