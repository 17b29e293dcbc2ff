/*
 * Turns text, phonemes or ids plus a prompt recording into samples, on models that the lifecycle
 * object holds. initialize() loads a store and builds a synthesizer on it; the synthesis methods
 * first ask the lifecycle for these parts and fail if there are none. The text overload phonemizes
 * text and transcript and passes on to synthesizePhonemes(), which maps them to ids, works out how
 * many text ids fit beside the prompt, and makes one synthesizer call or one per piece. The
 * grapheme-to-phoneme step sits outside the lifecycle under its own mutex.
 */
#include "Rivulet/tts/luxtts/LuxTtsManager.hpp"

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsMelExtractor.hpp"
#include "Rivulet/tts/luxtts/LuxTtsSolver.hpp"
#include "Rivulet/tts/luxtts/detail/LuxTtsPhonemeChunker.hpp"

namespace rivulet {
namespace {

const AppLogger& luxTtsManagerLogger() { return AppLogger::shared("LuxTtsManager"); }

// The most text ids one call takes beside the prompt: within the token slots, the frame
// slots and the largest vocoder; 0 when the prompt alone leaves no room.
std::size_t textIdBudget(std::size_t promptSamples, std::size_t promptIds, float speed) {
  using namespace LuxTtsConstants;
  // The prompt is capped at maxPromptSeconds before its frames are counted, so a longer recording
  // does not shrink the budget any further.
  const auto usedSamples =
      std::min(promptSamples, static_cast<std::size_t>(maxPromptSeconds * melSampleRate));
  const std::int64_t promptFrames = LuxTtsMelExtractor::frameCount(static_cast<std::int64_t>(usedSamples));
  const auto prompt = static_cast<std::int64_t>(promptIds);
  // Signed arithmetic matters here: a prompt that fills the token slots makes this zero or
  // negative, the loop is skipped and the final max() turns it into 0.
  std::int64_t budget = maxTokens - 1 - prompt;
  // Searches downward from the token limit, so the first count that passes is the largest that
  // fits. A negative frame count is treated as not fitting.
  for (; budget > 0; --budget) {
    const std::int64_t generated = LuxTtsSolver::generatedFrames(promptFrames, prompt, budget, speed);
    if (generated >= 0 && generated <= vocoderBuckets.back() && promptFrames + generated <= maxFrames) break;
  }
  return static_cast<std::size_t>(std::max<std::int64_t>(budget, 0));
}

}  // namespace

LuxTtsManager::LuxTtsManager(std::optional<std::filesystem::path> directory,
                             std::optional<std::string> variant,
                             std::optional<platform::ComputeUnits> computeUnitsOverride,
                             LuxTtsModelStore::ModelLoader loader)
    : directory_(std::move(directory)),
      variant_(variant ? *variant : ModelNames::LuxTts::defaultVariant()),
      computeUnitsOverride_(computeUnitsOverride),
      loader_(std::move(loader)) {}

std::unique_ptr<LuxTtsManager> LuxTtsManager::downloadAndCreate(
    std::optional<std::filesystem::path> cacheDirectory, std::optional<std::string> variant,
    std::optional<platform::ComputeUnits> computeUnitsOverride) {
  auto manager =
      std::make_unique<LuxTtsManager>(std::move(cacheDirectory), std::move(variant), computeUnitsOverride);
  // If this throws, the unique_ptr destroys the manager and the caller receives just the error.
  manager->initialize();
  return manager;
}

bool LuxTtsManager::isAvailable() const { return lifecycle_.isAvailable(); }

void LuxTtsManager::initialize(const ProgressHandler& progressHandler) {
  lifecycle_.initialize([&] {
    auto store = std::make_shared<LuxTtsModelStore>(directory_, variant_, computeUnitsOverride_, loader_);
    // Loading comes before the synthesizer is built on the store, and the parts are returned last,
    // so an exception at any step leaves nothing to publish.
    store->loadIfNeeded(progressHandler);
    auto parts =
        std::make_shared<const Parts>(Parts{store, std::make_shared<const LuxTtsSynthesizer>(store)});
    luxTtsManagerLogger().info("LuxTTS ready (variant: " + variant_ + ")");
    return parts;
  });
}

std::vector<float> LuxTtsManager::loadPrompt(const std::filesystem::path& file) {
  try {
    return AudioConverter(static_cast<double>(LuxTtsConstants::melSampleRate), false).resampleAudioFile(file);
  } catch (const std::exception& error) {
    throw LuxTtsError::invalidPromptAudio("cannot load " + file.string() + ": " + error.what());
  }
}

// The lock is held while the files load, so simultaneous first callers wait and share one
// instance. g2p_ is assigned after construction succeeds; after a throw it is still null and the
// next call tries again.
std::shared_ptr<const LuxTtsG2p> LuxTtsManager::englishG2p() {
  platform::MutexLock lock(g2pMutex_);
  if (!g2p_) g2p_ = std::make_shared<const LuxTtsG2p>();
  return g2p_;
}

LuxTtsSynthesisResult LuxTtsManager::synthesize(std::string_view text,
                                                const std::filesystem::path& promptAudio,
                                                std::string_view promptText, float speed,
                                                std::uint64_t seed) {
  // The result is dropped on purpose: this is an early check, so an uninitialized manager fails
  // before the lexicon is loaded. synthesizePhonemes() asks again, because cleanup() may run in
  // between.
  lifecycle_.require<LuxTtsError>();
  const auto g2p = englishG2p();
  return synthesizePhonemes(g2p->phonemize(text), promptAudio, g2p->phonemize(promptText), speed, seed);
}

LuxTtsSynthesisResult LuxTtsManager::synthesizePhonemes(std::string_view phonemes,
                                                        const std::filesystem::path& promptAudio,
                                                        std::string_view promptPhonemes, float speed,
                                                        std::uint64_t seed) {
  // This shared pointer keeps store and synthesizer alive until the method returns, even if
  // another thread calls cleanup() meanwhile. The `synthesizer` reference below depends on it.
  const auto parts = lifecycle_.require<LuxTtsError>();
  const LuxTtsSynthesizer& synthesizer = *parts->synthesizer;
  const LuxTtsTokenizer tokenizer = parts->store->tokenizer();
  const std::vector<std::int64_t> promptIds = tokenizer.tokenIds(promptPhonemes);
  const std::vector<std::int64_t> textIds = tokenizer.tokenIds(phonemes);
  std::vector<float> prompt = loadPrompt(promptAudio);

  // Computed from the loaded sample count and the prompt's id count, so both must be ready first.
  // A different prompt or speed can change where the text is cut.
  const std::size_t budget = textIdBudget(prompt.size(), promptIds.size(), speed);
  // What fits, and what cannot fit however it is cut, goes to the synthesizer whole: it
  // speaks the one and refuses the other with its own error.
  if (textIds.size() <= budget || budget == 0 || promptIds.empty())
    return synthesizer.synthesize(promptIds, textIds, std::move(prompt), speed, seed);

  const std::vector<std::string> pieces = luxtts_detail::chunkPhonemes(phonemes, tokenizer, budget);
  luxTtsManagerLogger().info("LuxTTS text of " + std::to_string(textIds.size()) + " ids spoken in " +
                             std::to_string(pieces.size()) + " pieces of at most " + std::to_string(budget));
  LuxTtsSynthesisResult joined;
  // The pieces run in text order with the same prompt, speed and seed, and their samples are
  // appended with no gap or crossfade. The prompt is not moved here, since the next piece needs it
  // again.
  for (const std::string& piece : pieces) {
    LuxTtsSynthesisResult part =
        synthesizer.synthesize(promptIds, tokenizer.tokenIds(piece), prompt, speed, seed);
    joined.samples.insert(joined.samples.end(), part.samples.begin(), part.samples.end());
    joined.sampleRate = part.sampleRate;
    // Overwritten, not summed, because the pieces share one prompt. With 90 prompt frames and
    // pieces of 200 and 150 generated frames, the result has 350 generated frames and a
    // featuresLength of 440.
    joined.promptFrames = part.promptFrames;
    joined.generatedFrames += part.generatedFrames;
  }
  joined.featuresLength = joined.promptFrames + joined.generatedFrames;
  return joined;
}

LuxTtsSynthesisResult LuxTtsManager::synthesize(const std::vector<std::int64_t>& tokenIds,
                                                const std::filesystem::path& promptAudio,
                                                const std::vector<std::int64_t>& promptTokenIds, float speed,
                                                std::uint64_t seed) {
  // No tokenizer and no budget here: ids that are too many for one call are not cut but go to the
  // synthesizer as given.
  const auto parts = lifecycle_.require<LuxTtsError>();
  return parts->synthesizer->synthesize(promptTokenIds, tokenIds, loadPrompt(promptAudio), speed, seed);
}

// g2p_ is left alone, so a later initialize() does not have to read the lexicon again.
void LuxTtsManager::cleanup() { lifecycle_.cleanup(); }

}  // namespace rivulet
