// Brindle models for tests. `ScriptedBrindle` answers each model file with a fake whose
// outputs a test scripts (per-id frame counts, the synthesizer's audio) and records the
// latents it was given. `brindleTinySet` writes a nano set as TorchScript, with the English
// front end's copying grapheme-to-phoneme pair and lexicon beside it: every id lasts 2
// frames and the audio stays within [-0.8, 0.8].
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "Rivulet/tts/brindle/BrindleModelStore.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet::testing {

class ScriptedBrindle {
 public:
  explicit ScriptedBrindle(BrindleVariant variant = BrindleVariant::nano);

  const std::filesystem::path& root() const { return folder_.path(); }
  BrindleModelStore::Loader loader();
  std::vector<std::string> loadedFiles() const;
  // The synthesizer calls' inputs, in order.
  std::vector<platform::FeatureDictionary> synthesizerCalls() const;

  // Frames of each id (the rest last one frame); the log duration is ln(frames - 0.5).
  std::vector<double> frames;
  double logDeviation = -1.0;
  // The synthesizer's answer; by default 256 samples a bucket frame, sample k of frame f
  // being the latent's channel mean at f, scaled by 0.1.
  std::function<platform::FeatureDictionary(const platform::FeatureProvider&)> audio;

 private:
  testing_support::TemporaryDirectory folder_;
  BrindleVariant variant_;
  mutable std::mutex lock_;
  std::vector<std::string> loaded_;
  std::vector<platform::FeatureDictionary> synthesizerCalls_;
};

// The front end alone: "kokoro" with the copying grapheme-to-phoneme pair and the lexicon.
void writeBrindleFrontEnd(const std::filesystem::path& root);

// The nano set under a models root, written once per process.
const std::filesystem::path& brindleTinySet();

}  // namespace rivulet::testing
