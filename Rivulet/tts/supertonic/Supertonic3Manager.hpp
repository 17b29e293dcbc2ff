// The Supertonic-3 engine: speaks raw text in 32 language codes (English alone with a set
// whose text encoder takes plain text, see Supertonic3TextForm) with a voice style at the
// configuration's sample rate (44.1 kHz). It fetches and loads the model set, cuts the
// text into chunks that fit the text encoder, synthesizes them one after another and joins
// them with a fixed silence.
//
// Thread-safe (EngineLifecycle): initializations are serialized; a synthesize() runs on
// the models it found, so a cleanup() under it makes its next stage fail with
// notInitialized.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/tts/common/EngineLifecycle.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Constants.hpp"
#include "Rivulet/tts/supertonic/Supertonic3LatentSampler.hpp"
#include "Rivulet/tts/supertonic/Supertonic3ModelStore.hpp"
#include "Rivulet/tts/supertonic/Supertonic3TextForm.hpp"
#include "Rivulet/tts/supertonic/Supertonic3VectorEstimator.hpp"
#include "Rivulet/tts/supertonic/Supertonic3VoiceStyle.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class Supertonic3Synthesizer;

class Supertonic3Manager {
 public:
  struct Result {
    std::vector<float> samples;  // mono
    float duration = 0;          // seconds: samples.size() / sample rate
    std::int64_t sampleRate = Supertonic3Constants::sampleRate;
  };

  // Nothing is read or loaded here. `loader` and `rng` replace the model loading and the
  // noise source (tests fix both).
  explicit Supertonic3Manager(
      std::optional<std::filesystem::path> directory = std::nullopt,
      platform::ComputeUnits computeUnits = platform::ComputeUnits::all,
      Supertonic3VectorEstimator vectorEstimator = Supertonic3VectorEstimator::defaultOption(),
      Supertonic3ModelStore::ModelLoader loader = {}, Supertonic3LatentSampler::UniformSource rng = {});
  ~Supertonic3Manager();

  // A manager whose initialize() has succeeded; its errors pass through.
  static std::unique_ptr<Supertonic3Manager> downloadAndCreate(
      std::optional<std::filesystem::path> cacheDirectory = std::nullopt,
      platform::ComputeUnits computeUnits = platform::ComputeUnits::all,
      Supertonic3VectorEstimator vectorEstimator = Supertonic3VectorEstimator::defaultOption());

  bool isAvailable() const;

  // Loads the model set and the unicode indexer; does nothing when already done. Throws the
  // store's errors, and Supertonic3Error(unicodeIndexerLoadFailed); a failure leaves the
  // manager uninitialized.
  void initialize();

  // Throws Supertonic3Error: notInitialized, emptyText (nothing to say), textTooLong (a
  // single word too long for the encoder), inferenceFailed (a stage, a negative
  // totalSteps, a silence that is not a finite, representable length) and the
  // synthesizer's errors. Nothing is returned of a failed call.
  Result synthesize(const std::string& text, const std::string& language, const Supertonic3VoiceStyle& style,
                    int totalSteps = Supertonic3Constants::defaultTotalSteps,
                    float speed = Supertonic3Constants::defaultSpeed,
                    float silenceDuration = Supertonic3Constants::defaultSilenceDuration);

  // Unloads the models; initialize() may run again.
  void cleanup();

  // The chunks a text is spoken in: the chunker's pieces at the language's limit, any piece
  // whose processed form (in the set's text form) is longer than the encoder's 128 positions
  // cut again at half its length until it fits. Throws emptyText for a blank text,
  // unsupportedLanguage for a language the form does not speak and textTooLong for a word
  // that cannot fit.
  static std::vector<std::string> chunksFor(const std::string& text, const std::string& language,
                                            Supertonic3TextForm form = Supertonic3TextForm::languageTags);

 private:
  struct Parts;

  const std::optional<std::filesystem::path> directory_;
  const platform::ComputeUnits computeUnits_;
  const Supertonic3VectorEstimator vectorEstimator_;
  const Supertonic3ModelStore::ModelLoader loader_;
  const Supertonic3LatentSampler::UniformSource rng_;
  EngineLifecycle<Parts> lifecycle_;
};

}  // namespace rivulet
