// The LuxTTS engine: speaks English text in the voice of a short prompt recording, given
// what the prompt says, as 48 kHz samples. It fetches and loads the model set of a variant,
// turns text into phonemes with the English normalizer and grapheme-to-phoneme step,
// phonemes into token ids with the set's table, loads the prompt at 24 kHz and runs the
// synthesizer. Text with more ids than one call holds beside the prompt is spoken in pieces
// cut at clauses (else between words) and joined. The prompt's ids come first in the model's sequence and set
// the speaking rate, so they must be what the prompt says; nothing checks that.
//
// Thread-safe (EngineLifecycle): initializations are serialized; a synthesis runs on the
// models it found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/common/EngineLifecycle.hpp"
#include "Rivulet/tts/luxtts/LuxTtsConstants.hpp"
#include "Rivulet/tts/luxtts/LuxTtsG2p.hpp"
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

  // English text and the prompt's transcript, phonemized, then as synthesizePhonemes().
  // Throws LuxTtsError: notInitialized (before any other work), the grapheme-to-phoneme
  // step's loading errors, and those of synthesizePhonemes().
  LuxTtsSynthesisResult synthesize(std::string_view text, const std::filesystem::path& promptAudio,
                                   std::string_view promptText, float speed = LuxTtsConstants::defaultSpeed,
                                   std::uint64_t seed = LuxTtsConstants::defaultSeed);
  // Phoneme strings to ids through the set's table (unknown symbols dropped and logged).
  // More text ids than a call holds beside the prompt's are spoken in pieces; the result's
  // samples and generated frames are those of all pieces. Throws LuxTtsError:
  // notInitialized, invalidPromptAudio ("cannot load <path>: ..."), inputTooLong (a word
  // that fits no call), and the synthesizer's errors.
  LuxTtsSynthesisResult synthesizePhonemes(std::string_view phonemes,
                                           const std::filesystem::path& promptAudio,
                                           std::string_view promptPhonemes,
                                           float speed = LuxTtsConstants::defaultSpeed,
                                           std::uint64_t seed = LuxTtsConstants::defaultSeed);
  // Ids as they are, in one call.
  LuxTtsSynthesisResult synthesize(const std::vector<std::int64_t>& tokenIds,
                                   const std::filesystem::path& promptAudio,
                                   const std::vector<std::int64_t>& promptTokenIds,
                                   float speed = LuxTtsConstants::defaultSpeed,
                                   std::uint64_t seed = LuxTtsConstants::defaultSeed);

  // The English grapheme-to-phoneme step, read from the resource folder on first use and
  // kept across cleanup(). Throws its loading errors (nothing is kept then).
  std::shared_ptr<const LuxTtsG2p> englishG2p();

  // Unloads the models; initialize() may run again.
  void cleanup();

  // The prompt recording, mono at 24 kHz. Throws LuxTtsError(invalidPromptAudio).
  static std::vector<float> loadPrompt(const std::filesystem::path& file);

 private:
  struct Parts {
    std::shared_ptr<LuxTtsModelStore> store;
    std::shared_ptr<const LuxTtsSynthesizer> synthesizer;
  };

  const std::optional<std::filesystem::path> directory_;
  const std::string variant_;
  const std::optional<platform::ComputeUnits> computeUnitsOverride_;
  const LuxTtsModelStore::ModelLoader loader_;

  EngineLifecycle<Parts> lifecycle_;
  mutable platform::Mutex g2pMutex_;
  std::shared_ptr<const LuxTtsG2p> g2p_ QUEDRA_GUARDED_BY(g2pMutex_);
};

}  // namespace rivulet
