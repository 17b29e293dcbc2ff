// The Kokoro speech synthesizer: English or Mandarin text, or a ready phoneme string in any
// variant, into 24 kHz mono speech through one run of the seven-stage chain, returned as a
// WAV buffer or a detailed result. Everything heavy is loaded on first use and kept until
// cleanup. Japanese is spoken from phoneme strings only. Thread-safe: calls are served one
// at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/common/LexiconAssetCache.hpp"
#include "Rivulet/tts/kokoro/KokoroAneComputeUnits.hpp"
#include "Rivulet/tts/kokoro/KokoroAneConstants.hpp"
#include "Rivulet/tts/kokoro/KokoroAneEnglishPhonemizer.hpp"
#include "Rivulet/tts/kokoro/KokoroAneModelStore.hpp"
#include "Rivulet/tts/kokoro/KokoroAneSynthesisResult.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVariant.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class KokoroAneManager {
 public:
  struct Options {
    std::optional<std::string> defaultVoice{};  // else the variant's
    std::optional<std::filesystem::path> directory{};
    KokoroAneComputeUnits computeUnits = KokoroAneComputeUnits::defaultUnits();
    std::shared_ptr<KokoroAneModelStore> modelStore{};  // else one made from the two above
    // The English fallback for words outside the lexicons; by default the shared
    // grapheme-to-phoneme model.
    KokoroAneEnglishPhonemizer::Fallback englishFallback{};
    // The folder holding the English lexicon, or nothing; by default the downloader's.
    std::function<std::optional<std::filesystem::path>()> englishLexiconFolder{};
  };

  explicit KokoroAneManager(KokoroAneVariant variant);
  KokoroAneManager(KokoroAneVariant variant, Options options);

  // Loads the models, then the English front end's assets (English) and the voices asked
  // for. Throws the store's, the downloader's and the grapheme-to-phoneme model's errors.
  void initialize(const std::set<std::string>& preloadVoices = {});
  bool isAvailable() const;
  void setDefaultVoice(std::string voice);
  void setMandarinCustomLexicon(MandarinCustomLexicon lexicon);
  void setEnglishCustomLexicon(std::map<std::string, std::string, std::less<>> lexicon);
  void cleanup();

  // The variant's text front end alone. Throws KokoroAneError(inputProcessingFailed) for
  // Japanese and what the front end throws.
  std::string phonemes(std::string_view text);

  std::vector<std::uint8_t> synthesize(std::string_view text,
                                       const std::optional<std::string>& voice = std::nullopt,
                                       float speed = KokoroAneConstants::defaultSpeed,
                                       std::stop_token stop = {});
  KokoroAneSynthesisResult synthesizeDetailed(std::string_view text,
                                              const std::optional<std::string>& voice = std::nullopt,
                                              float speed = KokoroAneConstants::defaultSpeed,
                                              std::stop_token stop = {});
  std::vector<std::uint8_t> synthesizeFromPhonemes(std::string_view phonemes,
                                                   const std::optional<std::string>& voice = std::nullopt,
                                                   float speed = KokoroAneConstants::defaultSpeed,
                                                   std::stop_token stop = {});
  KokoroAneSynthesisResult synthesizeFromPhonemesDetailed(
      std::string_view phonemes, const std::optional<std::string>& voice = std::nullopt,
      float speed = KokoroAneConstants::defaultSpeed, std::stop_token stop = {});

 private:
  std::string phonemesLocked(std::string_view text) QUEDRA_REQUIRES(mutex_);
  KokoroAneSynthesisResult runChain(std::string_view phonemes, const std::optional<std::string>& voice,
                                    float speed, std::stop_token stop) QUEDRA_REQUIRES(mutex_);
  KokoroAneEnglishPhonemizer ensureEnglishPhonemizer() QUEDRA_REQUIRES(mutex_);
  static std::vector<std::uint8_t> wav(const KokoroAneSynthesisResult& result);

  const KokoroAneVariant variant_;
  const std::shared_ptr<KokoroAneModelStore> store_;
  const KokoroAneEnglishPhonemizer::Fallback englishFallback_;
  const std::function<std::optional<std::filesystem::path>()> englishLexiconFolder_;
  LexiconAssetCache englishLexiconCache_;

  mutable platform::Mutex mutex_;
  std::string defaultVoice_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<KokoroAneEnglishPhonemizer> englishPhonemizer_ QUEDRA_GUARDED_BY(mutex_);
  std::map<std::string, std::string, std::less<>> englishCustomLexicon_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
