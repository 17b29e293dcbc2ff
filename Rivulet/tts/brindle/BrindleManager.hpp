// The Brindle engine: English text or a phoneme string spoken by one model size as 24 kHz
// mono samples. Text goes through the StyleTTS2 phonemizer over the shared English lexicon;
// the phonemes are cut into pieces of at most 240 characters, each piece is synthesized with
// its own seed (the given one plus its index), and the pieces are joined with silences that
// follow the punctuation ending the piece before.
//
// With a folder of its own, the engine keeps every file there; without one it uses the
// synthesis cache and the process-wide grapheme-to-phoneme model. A front end that cannot be
// loaded leaves the engine able to speak phonemes.
//
// Thread-safe. A synthesis keeps the synthesizer it started with, so a `cleanup` meanwhile
// does not stop it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/brindle/BrindleConstants.hpp"
#include "Rivulet/tts/brindle/BrindleModelStore.hpp"
#include "Rivulet/tts/brindle/BrindleVariant.hpp"
#include "Rivulet/tts/common/EngineLifecycle.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class BrindleSynthesizer;
class StyleTTS2Phonemizer;

class BrindleManager {
 public:
  struct Options {
    float noiseScale = BrindleConstants::defaultNoiseScale;
    float speed = BrindleConstants::defaultSpeed;  // larger is faster
    BrindleModelStore::Loader loader{};            // by default platform::Model::load
  };

  static constexpr int sampleRate = BrindleConstants::sampleRate;

  BrindleManager(BrindleVariant variant, std::optional<std::filesystem::path> directory,
                 platform::ComputeUnits computeUnits, Options options);
  BrindleManager(BrindleVariant variant, std::optional<std::filesystem::path> directory,
                 platform::ComputeUnits computeUnits)
      : BrindleManager(variant, std::move(directory), computeUnits, Options{}) {}
  ~BrindleManager();

  // A manager with the default noise scale and speed whose initialize() has succeeded.
  static std::unique_ptr<BrindleManager> downloadAndCreate(BrindleVariant variant,
                                                           std::optional<std::filesystem::path> directory,
                                                           platform::ComputeUnits computeUnits);

  bool isAvailable() const;

  // Loads the models (their errors are thrown and the manager stays unavailable), then the
  // English front end, whose failure is only logged. Does nothing once available.
  void initialize();

  // Blank text gives no samples and runs no model. Throws BrindleError: notInitialized,
  // phonemizationFailed, and what synthesizeIpa throws.
  std::vector<float> synthesize(std::string_view text, std::uint64_t noiseSeed);
  // Throws BrindleError: notInitialized; inputProcessingFailed "no speakable phonemes in
  // input" (nothing to cut) or "synthesis produced no audio" (no piece held a known
  // symbol); and a piece's errors, which drop the earlier pieces.
  std::vector<float> synthesizeIpa(std::string_view ipa, std::uint64_t noiseSeed);

  void cleanup();

  // The silence after a piece, by its last character: ? 280 ms, ! 240, . 220, ; 160, : 130,
  // , 90, anything else 80.
  static int pauseSamples(std::string_view piece);

 private:
  struct Parts;
  // The English front end over the shared lexicon, or, when it cannot be loaded (logged),
  // one with empty word tables.
  std::shared_ptr<StyleTTS2Phonemizer> englishPhonemizer() const;

  AppLogger logger_{"BrindleManager"};
  const BrindleVariant variant_;
  const std::optional<std::filesystem::path> directory_;
  const platform::ComputeUnits computeUnits_;
  const Options options_;
  EngineLifecycle<Parts> lifecycle_;
};

}  // namespace rivulet
