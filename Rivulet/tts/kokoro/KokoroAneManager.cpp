/*
 * Turns text into phonemes with the variant's front end, then phonemes into audio through the
 * model store and the synthesizer. The synthesis entry points meet in runChain: the text ones pass
 * through phonemesLocked first, and those returning bytes wrap the detailed ones and encode the
 * samples afterwards. A synthesis holds mutex_ from the text to the last sample. The English
 * phonemizer is built on demand from the store's vocabulary and a lexicon folder, and is dropped
 * when the custom lexicon changes or cleanup runs.
 */
#include "Rivulet/tts/kokoro/KokoroAneManager.hpp"

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/EnglishTextNormalizer.hpp"
#include "Rivulet/tts/common/G2PModel.hpp"
#include "Rivulet/tts/common/GrammarTextNormalizer.hpp"
#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneResourceDownloader.hpp"
#include "Rivulet/tts/kokoro/KokoroAneSynthesizer.hpp"
#include "Rivulet/tts/mandarin/MandarinInputError.hpp"

namespace rivulet {

namespace {

const AppLogger& kokoroAneManagerLogger() { return AppLogger::shared("KokoroAneManager"); }

// A supplied store is returned as it is, and then the directory, compute units and variant given
// here play no part. The manager's own variant_ still picks the front end, so the two need to
// agree.
std::shared_ptr<KokoroAneModelStore> storeFor(KokoroAneVariant variant, KokoroAneManager::Options& options) {
  if (options.modelStore) return options.modelStore;
  return std::make_shared<KokoroAneModelStore>(options.directory, options.computeUnits, variant);
}

}  // namespace

KokoroAneManager::KokoroAneManager(KokoroAneVariant variant) : KokoroAneManager(variant, Options{}) {}

// Empty callbacks are replaced here, so the other methods can call them without a test. The
// defaults run only when called, so construction fetches no lexicon.
KokoroAneManager::KokoroAneManager(KokoroAneVariant variant, Options options)
    : variant_(variant),
      store_(storeFor(variant, options)),
      englishFallback_(options.englishFallback
                           ? options.englishFallback
                           : [](const std::string& word) { return G2PModel::shared().phonemize(word); }),
      englishLexiconFolder_(
          options.englishLexiconFolder
              ? options.englishLexiconFolder
              : [] { return KokoroAneResourceDownloader::ensureEnglishLexicon(std::nullopt); }),
      defaultVoice_(options.defaultVoice ? *options.defaultVoice
                                         : std::string(KokoroAneVariants::defaultVoice(variant))) {}

// Holds mutex_ through all the loading, so a synthesis started meanwhile waits. After an exception
// a second call can carry on, since loadIfNeeded returns at once for a loaded store.
void KokoroAneManager::initialize(const std::set<std::string>& preloadVoices) {
  platform::MutexLock lock(mutex_);
  store_->loadIfNeeded();
  if (variant_ == KokoroAneVariant::english) {
    KokoroAneResourceDownloader::ensureG2PAssets(std::nullopt);
    G2PModel::shared().ensureModelsAvailable();
    KokoroAneResourceDownloader::ensureEnglishLexicon(std::nullopt);
  }
  // The store must be loaded by now, because voicePack throws while the repository folder is
  // unknown. The returned packs are ignored; the calls fill the store's cache.
  for (const std::string& voice : preloadVoices) store_->voicePack(voice);
}

// Takes no mutex_, so it answers while initialize or a synthesis is running.
bool KokoroAneManager::isAvailable() const { return store_->isLoaded(); }

void KokoroAneManager::setDefaultVoice(std::string voice) {
  platform::MutexLock lock(mutex_);
  defaultVoice_ = std::move(voice);
}

// Needs no mutex_: the store keeps this lexicon under its own lock.
void KokoroAneManager::setMandarinCustomLexicon(MandarinCustomLexicon lexicon) {
  store_->setMandarinCustomLexicon(std::move(lexicon));
}

void KokoroAneManager::setEnglishCustomLexicon(std::map<std::string, std::string, std::less<>> lexicon) {
  platform::MutexLock lock(mutex_);
  englishCustomLexicon_ = std::move(lexicon);
  // The built phonemizer took the old lexicon when it was made, so the next English call has to
  // build a new one.
  englishPhonemizer_.reset();
}

// Waits for a running synthesis. The default voice and the custom lexicon are kept, so a later
// call reloads the models and goes on with the same settings.
void KokoroAneManager::cleanup() {
  platform::MutexLock lock(mutex_);
  store_->cleanup();
  englishPhonemizer_.reset();
}

// Caches only a complete build. Without a folder, or after an exception, the caller gets what was
// gathered so far and englishPhonemizer_ stays empty, so the next call tries again. If the folder
// lookup throws, for example, the custom lexicon and the punctuation are already in and only the
// lexicon words are missing.
KokoroAneEnglishPhonemizer KokoroAneManager::ensureEnglishPhonemizer() {
  if (englishPhonemizer_) return *englishPhonemizer_;
  KokoroAneEnglishPhonemizer phonemizer;
  phonemizer.customLexicon = englishCustomLexicon_;
  try {
    // A failure to load is caught below with the rest; in a synthesis it comes up again in
    // runChain, which calls loadIfNeeded outside any try.
    store_->loadIfNeeded();
    const std::shared_ptr<const KokoroAneVocab> vocab = store_->vocabulary();
    std::set<std::string, std::less<>> tokens;
    for (const auto& [character, id] : vocab->map()) {
      tokens.insert(character);
      if (!TtsTextCharacters::isLetter(character) && !TtsTextCharacters::isNumber(character) &&
          !TtsTextCharacters::isWhitespace(character))
        phonemizer.allowedPunctuation.insert(character);
    }
    const std::optional<std::filesystem::path> folder = englishLexiconFolder_();
    if (!folder) return phonemizer;
    englishLexiconCache_.ensureLoaded(*folder, tokens);
    const LexiconAssetCache::Lexicons lexicons = englishLexiconCache_.lexicons();
    phonemizer.wordToPhonemes.insert(lexicons.word.begin(), lexicons.word.end());
    phonemizer.caseSensitiveWordToPhonemes.insert(lexicons.caseSensitive.begin(),
                                                  lexicons.caseSensitive.end());
  } catch (const std::exception& error) {
    kokoroAneManagerLogger().warning(std::string("English lexicon unavailable (") + error.what() +
                                     "); using BART G2P only");
    return phonemizer;
  }
  englishPhonemizer_ = phonemizer;
  return phonemizer;
}

std::string KokoroAneManager::phonemesLocked(std::string_view text) {
  switch (variant_) {
    case KokoroAneVariant::english:
      return ensureEnglishPhonemizer().phonemize(EnglishTextNormalizer::normalizeForFrontend(text),
                                                 englishFallback_);
    case KokoroAneVariant::mandarin: {
      // mandarinG2PPipeline throws until the store knows its repository folder, which this call
      // sets.
      store_->loadIfNeeded();
      std::string normalized(text);
      if (std::optional<std::string> answer = GrammarTextNormalizer::libraryAnswer(normalized, "zh"))
        normalized = std::move(*answer);
      // Text that looksLikeHanzi turns down skips the G2P and is returned as the phoneme string
      // itself, changed at most by the normalizer.
      if (!MandarinG2P::looksLikeHanzi(normalized)) return normalized;
      try {
        return store_->mandarinG2PPipeline().phonemize(normalized);
      } catch (const MandarinInputError& error) {
        // Only this input error is translated; other exceptions from the pipeline pass through
        // unchanged.
        throw KokoroAneError::inputProcessingFailed(error.detail());
      }
    }
    case KokoroAneVariant::japanese:
      break;
  }
  throw KokoroAneError::inputProcessingFailed(
      "Japanese variant has no text G2P frontend; call synthesizeFromPhonemes(_:voice:speed:) with "
      "pre-computed IPA.");
}

std::string KokoroAneManager::phonemes(std::string_view text) {
  platform::MutexLock lock(mutex_);
  return phonemesLocked(text);
}

// Loading comes first because the vocabulary, the voice pack and the stage models are all read
// from what it publishes. The shared pointers keep the vocabulary and the pack alive for the whole
// call, even if another user of the store clears it.
KokoroAneSynthesisResult KokoroAneManager::runChain(std::string_view phonemes,
                                                    const std::optional<std::string>& voice, float speed,
                                                    std::stop_token stop) {
  store_->loadIfNeeded();
  const std::shared_ptr<const KokoroAneVocab> vocab = store_->vocabulary();
  const std::shared_ptr<const KokoroAneVoicePack> pack = store_->voicePack(voice ? *voice : defaultVoice_);
  const std::vector<std::int32_t> ids = vocab->encode(phonemes);
  // The style is chosen by the number of characters in the phoneme string, as KokoroAneVocab
  // counts them, and not by ids.size().
  const KokoroAneVoicePack::Style style =
      pack->slice(static_cast<long long>(KokoroAneVocab::characterCount(phonemes)));
  return KokoroAneSynthesizer::synthesize(ids, style.styleS, style.styleTimbre, speed, *store_,
                                          std::move(stop));
}

std::vector<std::uint8_t> KokoroAneManager::wav(const KokoroAneSynthesisResult& result) {
  try {
    return AudioWAV::data(result.samples, result.sampleRate, false);
  } catch (const std::exception& error) {
    throw KokoroAneError::audioConversionFailed(error.what());
  }
}

// mutex_ is released when synthesizeDetailed returns, so the WAV encoding does not hold up the
// next synthesis.
std::vector<std::uint8_t> KokoroAneManager::synthesize(std::string_view text,
                                                       const std::optional<std::string>& voice, float speed,
                                                       std::stop_token stop) {
  return wav(synthesizeDetailed(text, voice, speed, std::move(stop)));
}

KokoroAneSynthesisResult KokoroAneManager::synthesizeDetailed(std::string_view text,
                                                              const std::optional<std::string>& voice,
                                                              float speed, std::stop_token stop) {
  // One lock covers both steps, so neither cleanup nor setDefaultVoice can slip in between the
  // phonemes and the audio.
  platform::MutexLock lock(mutex_);
  const std::string phonemes = phonemesLocked(text);
  return runChain(phonemes, voice, speed, std::move(stop));
}

std::vector<std::uint8_t> KokoroAneManager::synthesizeFromPhonemes(std::string_view phonemes,
                                                                   const std::optional<std::string>& voice,
                                                                   float speed, std::stop_token stop) {
  return wav(synthesizeFromPhonemesDetailed(phonemes, voice, speed, std::move(stop)));
}

// The string goes to the vocabulary with no front end in between, which is why this path works for
// the Japanese variant too.
KokoroAneSynthesisResult KokoroAneManager::synthesizeFromPhonemesDetailed(
    std::string_view phonemes, const std::optional<std::string>& voice, float speed, std::stop_token stop) {
  platform::MutexLock lock(mutex_);
  return runChain(phonemes, voice, speed, std::move(stop));
}

}  // namespace rivulet
