// The LuxTTS engine: speaks in the voice of a short prompt recording, given what the
// prompt says, as 48 kHz samples. It fetches and loads the model set of a variant, turns
// phonemes into token ids with the set's table, loads the prompt at 24 kHz and runs the
// synthesizer. The prompt's ids come first in the model's sequence and set the speaking
// rate, so they must be what the prompt says; nothing checks that.
//
// Thread-safe: initialize() and cleanup() are serialized; a synthesis runs outside the lock
// on the models it found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/luxtts/LuxTtsConstants.hpp"
#include "Rivulet/tts/luxtts/LuxTtsModelStore.hpp"
#include "Rivulet/tts/luxtts/LuxTtsSynthesizer.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {

class LuxTtsManager {
 public:
  // Nothing is read or loaded here; `loader` replaces the model loading (tests).
  explicit LuxTtsManager(std::optional<std::filesystem::path> directory = std::nullopt,
                         std::optional<std::string> variant = std::nullopt,
                         std::optional<platform::ComputeUnits> computeUnitsOverride = std::nullopt,
                         LuxTtsModelStore::ModelLoader loader = {});

  // A manager whose initialize() has succeeded; its errors pass through.
  static std::unique_ptr<LuxTtsManager> downloadAndCreate(
      std::optional<std::filesystem::path> cacheDirectory = std::nullopt,
      std::optional<std::string> variant = std::nullopt,
      std::optional<platform::ComputeUnits> computeUnitsOverride = std::nullopt);

  const std::string& variant() const { return variant_; }
  bool isAvailable() const;

  // Loads the set; does nothing when already done. A failure leaves the manager as it was.
  void initialize(const ProgressHandler& progressHandler = {});

  // Phoneme strings to ids through the set's table (unknown symbols dropped and logged).
  // Throws LuxTtsError: notInitialized, invalidPromptAudio ("cannot load <path>: ..."), and
  // the synthesizer's errors.
  LuxTtsSynthesisResult synthesize(const std::string& phonemes, const std::filesystem::path& promptAudio,
                                   const std::string& promptPhonemes,
                                   float speed = LuxTtsConstants::defaultSpeed,
                                   std::uint64_t seed = LuxTtsConstants::defaultSeed);
  LuxTtsSynthesisResult synthesize(const std::vector<std::int64_t>& tokenIds,
                                   const std::filesystem::path& promptAudio,
                                   const std::vector<std::int64_t>& promptTokenIds,
                                   float speed = LuxTtsConstants::defaultSpeed,
                                   std::uint64_t seed = LuxTtsConstants::defaultSeed);

  // Unloads the models; initialize() may run again.
  void cleanup();

  // The prompt recording, mono at 24 kHz. Throws LuxTtsError(invalidPromptAudio).
  static std::vector<float> loadPrompt(const std::filesystem::path& file);

 private:
  const std::optional<std::filesystem::path> directory_;
  const std::string variant_;
  const std::optional<platform::ComputeUnits> computeUnitsOverride_;
  const LuxTtsModelStore::ModelLoader loader_;

  mutable platform::Mutex mutex_;
  std::shared_ptr<LuxTtsModelStore> store_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const LuxTtsSynthesizer> synthesizer_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
