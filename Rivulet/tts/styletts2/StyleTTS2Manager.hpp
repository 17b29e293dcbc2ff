// The StyleTTS2 engine: English text spoken in the voice of a reference recording, as
// 24 kHz mono samples. `initialize` fetches and loads the models and the English front end;
// text is phonemized, cut into pieces of at most 255 phoneme characters (the largest token
// bucket less the pad), and each piece is synthesized with the reference clip's mel and the
// same seed; the pieces are joined back to back.
//
// With a folder of its own, the engine keeps every file there: models in "styletts2", the
// grapheme-to-phoneme model and lexicon in "kokoro". Without one it uses the synthesis
// cache and the process-wide grapheme-to-phoneme model.
//
// Thread-safe (EngineLifecycle). A synthesis looks its synthesizer up again for every
// piece, so a `cleanup` during a long text makes the next piece fail with notInitialized;
// the piece in flight completes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/EngineLifecycle.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2MelExtractor.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2ModelStore.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class StyleTTS2Phonemizer;
class StyleTTS2Synthesizer;

class StyleTTS2Manager {
 public:
  struct Options {
    StyleTTS2ModelStore::Loader loader{};  // by default platform::Model::load
  };

  StyleTTS2Manager(std::optional<std::filesystem::path> directory, platform::ComputeUnits computeUnits,
                   Options options);
  StyleTTS2Manager(std::optional<std::filesystem::path> directory, platform::ComputeUnits computeUnits)
      : StyleTTS2Manager(std::move(directory), computeUnits, Options{}) {}
  ~StyleTTS2Manager();

  // A manager whose initialize() has succeeded. Throws what initialize() throws.
  static std::unique_ptr<StyleTTS2Manager> downloadAndCreate(
      std::optional<std::filesystem::path> cacheDirectory, platform::ComputeUnits computeUnits);

  bool isAvailable() const;

  // Does nothing once available. Throws the store's and downloader's StyleTTS2Error values and
  // the grapheme-to-phoneme model's load errors; a lexicon that does not load only logs a
  // warning (the model alone then phonemizes). After a failure the manager stays unavailable.
  void initialize();

  // Blank text gives no samples and runs no model. Throws StyleTTS2Error: notInitialized,
  // phonemizationFailed, unsupportedReferenceAudio (unreadable clip, or one too short for a
  // mel frame) and the synthesizer's errors; a failing piece drops the earlier ones.
  std::vector<float> synthesize(std::string_view text, const std::filesystem::path& referenceAudio,
                                float alpha, float beta, std::uint64_t noiseSeed);
  // A phoneme string, encoded with the pad and not cut: above 256 ids it fails with
  // noBucketAvailable.
  std::vector<float> synthesizeIpa(std::string_view ipa, const std::filesystem::path& referenceAudio,
                                   float alpha, float beta, std::uint64_t noiseSeed);
  // Ready ids, used as given.
  std::vector<float> synthesizeTokens(const std::vector<std::int32_t>& tokenIds,
                                      const std::filesystem::path& referenceAudio, float alpha, float beta,
                                      std::uint64_t noiseSeed);
  // Ids with a precomputed mel ([80, frames], as referenceMel returns it); no frame check.
  std::vector<float> synthesizeTokens(const std::vector<std::int32_t>& tokenIds,
                                      const std::vector<float>& referenceMel, int referenceMelFrames,
                                      float alpha, float beta, std::uint64_t noiseSeed);

  // The clip's mel, without the zero-frame check. Throws notInitialized and
  // unsupportedReferenceAudio.
  StyleTTS2MelExtractor::Result referenceMel(const std::filesystem::path& referenceAudio) const;

  // Unloads the models and forgets everything initialize built.
  void cleanup();

 private:
  struct Parts;
  std::shared_ptr<StyleTTS2Synthesizer> synthesizer() const;
  StyleTTS2MelExtractor::Result checkedMel(const Parts& parts,
                                           const std::filesystem::path& referenceAudio) const;
  static std::vector<float> loadReferenceAudio(const std::filesystem::path& url);

  AppLogger logger_{"StyleTTS2Manager"};
  const std::optional<std::filesystem::path> directory_;
  const platform::ComputeUnits computeUnits_;
  const Options options_;
  EngineLifecycle<Parts> lifecycle_;
};

}  // namespace rivulet
