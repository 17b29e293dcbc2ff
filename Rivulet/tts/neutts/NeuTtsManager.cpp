/*
 * Runs speech synthesis from text to samples or a WAV file over models loaded once and shared. The
 * lifecycle object holds the models, and synthesize loads them on first need, then builds a
 * synthesizer for that one call. A phonemizer is supplied only when the loaded models use the chat
 * prompt; it is the caller's own or an English one built lazily and kept under the mutex.
 */
#include "Rivulet/tts/neutts/NeuTtsManager.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/EnglishFrontEndAssets.hpp"
#include "Rivulet/tts/common/G2PModel.hpp"
#include "Rivulet/tts/common/StyleTTS2Phonemizer.hpp"
#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsSynthesizer.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace {

const AppLogger& neuTtsManagerLogger() {
  static const AppLogger instance("NeuTtsManager");
  return instance;
}

// The format must take exactly one double. Output beyond 63 characters is cut off by snprintf.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// At 24000 samples a second, 48000 samples read as "2.0s". The token count is raised to at least 1
// so that a result without tokens does not divide by zero.
std::string summary(const NeuTtsSynthesizer::Result& result) {
  const double seconds = static_cast<double>(result.samples.size()) / NeuTtsConstants::sampleRate;
  const double perToken =
      result.decodeSeconds * 1000 / static_cast<double>(std::max<std::int64_t>(result.generatedTokens, 1));
  return "Synthesized " + formatted("%.1f", seconds) + "s (" + std::to_string(result.codeCount) +
         " codes): prefill " + std::to_string(static_cast<std::int64_t>(result.prefillSeconds * 1000)) +
         "ms, decode " + formatted("%.2f", perToken) + "ms/token, codec " +
         std::to_string(static_cast<std::int64_t>(result.codecSeconds * 1000)) + "ms";
}

}  // namespace

// Only stores its arguments; loading waits for initialize or the first synthesize.
NeuTtsManager::NeuTtsManager(std::optional<std::filesystem::path> directory,
                             NeuTtsSynthesizer::Phonemizer phonemizer)
    : directory_(std::move(directory)), givenPhonemizer_(std::move(phonemizer)) {}

// Returns the caller's phonemizer if one was given, else the shared English one. Two threads may
// both find none and build one each, as building happens without the lock; the first to store wins
// and the other's is dropped.
NeuTtsSynthesizer::Phonemizer NeuTtsManager::phonemizer() {
  if (givenPhonemizer_) return givenPhonemizer_;
  {
    platform::MutexLock lock(mutex_);
    if (englishPhonemizer_) return englishPhonemizer_;
  }
  // Fetched and loaded outside the lock: the first fetch may take minutes.
  EnglishFrontEndAssets::ensureG2PAssets(directory_, {});
  // The closure below captures this model by reference, and the phonemizer is kept in a member, so
  // the model has to outlive this manager and every copy of the phonemizer.
  G2PModel& model = EnglishFrontEndAssets::graphemeToPhonemeModel(directory_);
  model.ensureModelsAvailable();
  // Word by word through the model alone: its symbols are IPA, as the publisher's phonemes.
  const auto words = std::make_shared<const StyleTTS2Phonemizer>(
      LexiconAssetCache::Table{}, LexiconAssetCache::Table{},
      [&model](std::string_view word) { return model.phonemize(word); });
  NeuTtsSynthesizer::Phonemizer built = [words](std::string_view text) { return words->phonemize(text); };
  platform::MutexLock lock(mutex_);
  // Checked again because another thread may have stored one since the first look. The returned
  // copy is made before the lock is released.
  if (!englishPhonemizer_) englishPhonemizer_ = std::move(built);
  return englishPhonemizer_;
}

bool NeuTtsManager::isInitialized() const { return lifecycle_.isAvailable(); }

void NeuTtsManager::initialize(const ProgressHandler& progressHandler, std::stop_token stop) {
  lifecycle_.initialize([&] {
    // A load may download for minutes; syntheses and isInitialized() do not wait for it.
    auto loaded = std::make_shared<const NeuTtsModels>(NeuTtsModels::load(directory_, progressHandler, stop));
    neuTtsManagerLogger().info("RerIVE-2Z models ready");
    return loaded;
  });
}

NeuTtsManager::Audio NeuTtsManager::synthesize(std::string_view text, std::string_view speaker,
                                               std::string_view emotion, float temperature, std::int64_t topK,
                                               std::uint64_t seed) {
  // This implicit load passes no progress handler or stop token, so a caller who wants either
  // calls initialize first.
  if (!lifecycle_.isAvailable()) initialize();
  // The shared pointer keeps the models alive for the whole synthesis, even if the lifecycle lets
  // go of them meanwhile.
  const std::shared_ptr<const NeuTtsModels> loaded = lifecycle_.loaded();
  if (!loaded) throw NeuTtsError::missingSpecialToken("models unavailable");
  NeuTtsSynthesizer::Result result =
      NeuTtsSynthesizer(*loaded, std::nullopt,
                        loaded->chatPrompt ? phonemizer() : NeuTtsSynthesizer::Phonemizer{})
          .synthesize(text, speaker, emotion, temperature, topK, seed);
  // Logged before the return below moves the samples out, because the summary needs their count.
  neuTtsManagerLogger().info(summary(result));
  return {std::move(result.samples), NeuTtsConstants::sampleRate};
}

// The audio is synthesized and encoded in full before the destination is touched, so a failure in
// either step leaves an existing file as it was.
void NeuTtsManager::synthesizeToFile(std::string_view text, std::string_view speaker,
                                     std::string_view emotion, float temperature, std::int64_t topK,
                                     std::uint64_t seed, const std::filesystem::path& destination) {
  const Audio audio = synthesize(text, speaker, emotion, temperature, topK, seed);
  // Normalization is off, so the file keeps the levels the codec produced.
  const std::vector<std::uint8_t> wav =
      AudioWAV::data(audio.samples, static_cast<double>(audio.sampleRate), /*normalize=*/false);
  platform::files::replaceAtomically(destination, platform::files::temporaryBeside(destination),
                                     std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()),
                                     0644);
}

}  // namespace rivulet
