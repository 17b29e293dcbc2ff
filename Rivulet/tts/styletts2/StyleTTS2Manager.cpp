/*
 * Assembles the speech engine and routes text, phoneme strings or ready token ids through it.
 * initialize builds a Parts bundle and hands it to lifecycle_ only when complete; later calls take
 * it back out with require, which throws when there is none. Text becomes phonemes, then pieces,
 * then ids, while the reference clip becomes one mel; ids and mel meet in the synthesizer, whose
 * samples are returned. Phoneme strings join this path at encoding, and ready ids skip that step
 * too.
 */
#include "Rivulet/tts/styletts2/StyleTTS2Manager.hpp"

#include <set>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/tts/common/EnglishFrontEndAssets.hpp"
#include "Rivulet/tts/common/G2PModel.hpp"
#include "Rivulet/tts/common/LexiconAssetCache.hpp"
#include "Rivulet/tts/common/PhonemeChunker.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/common/StyleTTS2Phonemizer.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Constants.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2ResourceDownloader.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Synthesizer.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2TextCleaner.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"

namespace rivulet {

// Everything initialize builds, published as one const bundle so that a caller never sees a
// half-built engine. The store is shared with the synthesizer, which is constructed from it.
struct StyleTTS2Manager::Parts {
  std::shared_ptr<StyleTTS2ModelStore> store;
  std::shared_ptr<StyleTTS2Phonemizer> phonemizer;
  std::shared_ptr<StyleTTS2MelExtractor> melExtractor;
  std::shared_ptr<StyleTTS2Synthesizer> synthesizer;
};

StyleTTS2Manager::StyleTTS2Manager(std::optional<std::filesystem::path> directory,
                                   platform::ComputeUnits computeUnits, Options options)
    : directory_(std::move(directory)), computeUnits_(computeUnits), options_(std::move(options)) {}

StyleTTS2Manager::~StyleTTS2Manager() = default;

// If initialize throws, the unique_ptr destroys the manager and the caller receives only the
// exception.
std::unique_ptr<StyleTTS2Manager> StyleTTS2Manager::downloadAndCreate(
    std::optional<std::filesystem::path> cacheDirectory, platform::ComputeUnits computeUnits) {
  auto manager = std::make_unique<StyleTTS2Manager>(std::move(cacheDirectory), computeUnits);
  manager->initialize();
  return manager;
}

bool StyleTTS2Manager::isAvailable() const { return lifecycle_.isAvailable(); }

std::shared_ptr<StyleTTS2Synthesizer> StyleTTS2Manager::synthesizer() const {
  return lifecycle_.require<StyleTTS2Error>()->synthesizer;
}

void StyleTTS2Manager::initialize() {
  lifecycle_.initialize([this] {
    logger_.info(
        "StyleTTS2 phonemizer: English lexicon first, the grapheme-to-phoneme model for words outside it. "
        "Pass phonemes directly through synthesizeIpa when you have a better phonemizer.");
    // The bundle stays local until the return at the end, so a throw from any step before that
    // discards the parts built so far.
    auto built = std::make_shared<Parts>();
    built->store = std::make_shared<StyleTTS2ModelStore>(directory_, computeUnits_, options_.loader);
    built->store->loadIfNeeded();

    // The files are fetched before the model is asked for. These calls sit outside the try block
    // below, so an exception from them ends initialization, unlike one from loading the lexicon.
    StyleTTS2ResourceDownloader::ensureG2PAssets(directory_, {});
    const auto lexiconFolder = StyleTTS2ResourceDownloader::ensureLexiconCache(directory_);
    G2PModel& g2p = EnglishFrontEndAssets::graphemeToPhonemeModel(directory_);
    g2p.ensureModelsAvailable();

    std::set<std::string, std::less<>> allowedTokens;
    // The lexicon loader receives the text cleaner's own symbols as its allowed tokens, which ties
    // the lexicon to the table of the class that later encodes the phonemes.
    for (const auto& symbol : StyleTTS2TextCleaner::symbols()) allowedTokens.insert(symbol);
    LexiconAssetCache lexicon;
    LexiconAssetCache::Lexicons tables;
    try {
      lexicon.ensureLoaded(lexiconFolder, allowedTokens);
      tables = lexicon.lexicons();
      logger_.info("Loaded lexicon cache: " + std::to_string(tables.word.size()) + " lower entries, " +
                   std::to_string(tables.caseSensitive.size()) + " case-sensitive entries");
    } catch (const std::exception& error) {
      logger_.warning(std::string("Lexicon cache load failed (") + error.what() +
                      "); falling back to G2P-only path");
      // Drops whatever the try block had assigned, so the phonemizer gets two empty tables and not
      // a partial lexicon.
      tables = {};
    }

    // The tables are moved from here on, so their entry counts have to be logged earlier. The
    // lambda holds g2p by reference, so that model must outlive the phonemizer.
    built->phonemizer =
        std::make_shared<StyleTTS2Phonemizer>(std::move(tables.word), std::move(tables.caseSensitive),
                                              [&g2p](std::string_view word) { return g2p.phonemize(word); });
    // Designated initializers must keep the order in which Settings declares its fields. All eight
    // are given, so the defaults in Settings play no part here.
    built->melExtractor = std::make_shared<StyleTTS2MelExtractor>(
        StyleTTS2MelExtractor::Settings{.nFFT = StyleTTS2Constants::melNFFT,
                                        .winLength = StyleTTS2Constants::melWinLength,
                                        .hopLength = StyleTTS2Constants::melHopLength,
                                        .nMels = StyleTTS2Constants::melNMels,
                                        .filterSampleRate = StyleTTS2Constants::melFilterSampleRate,
                                        .mean = StyleTTS2Constants::melLogMean,
                                        .std = StyleTTS2Constants::melLogStd,
                                        .logEpsilon = StyleTTS2Constants::melLogEpsilon});
    built->synthesizer = std::make_shared<StyleTTS2Synthesizer>(built->store);
    logger_.info("StyleTTS2 ready (compute units: " + platform::computeUnitsInUseName(computeUnits_) + ")");
    return std::shared_ptr<const Parts>(std::move(built));
  });
}

std::vector<float> StyleTTS2Manager::loadReferenceAudio(const std::filesystem::path& url) {
  // A missing file, a decoding failure and a resampling failure all surface as the same error
  // kind, told apart by the message alone.
  try {
    return AudioConverter(StyleTTS2Constants::sampleRate, false).resampleAudioFile(url);
  } catch (const std::exception& error) {
    throw StyleTTS2Error::unsupportedReferenceAudio(error.what());
  }
}

// Takes the caller's Parts instead of looking them up again, so that the mel and the synthesis
// after it use the same bundle even if a cleanup comes between them.
StyleTTS2MelExtractor::Result StyleTTS2Manager::checkedMel(
    const Parts& current, const std::filesystem::path& referenceAudio) const {
  auto mel = current.melExtractor->compute(loadReferenceAudio(referenceAudio));
  if (mel.frames <= 0)
    throw StyleTTS2Error::unsupportedReferenceAudio(
        "reference audio at " + referenceAudio.filename().string() + " yielded 0 mel frames");
  return mel;
}

StyleTTS2MelExtractor::Result StyleTTS2Manager::referenceMel(
    const std::filesystem::path& referenceAudio) const {
  const auto current = lifecycle_.require<StyleTTS2Error>();
  return current->melExtractor->compute(loadReferenceAudio(referenceAudio));
}

std::vector<float> StyleTTS2Manager::synthesize(std::string_view text,
                                                const std::filesystem::path& referenceAudio, float alpha,
                                                float beta, std::uint64_t noiseSeed) {
  // Comes before the blank-text test, so blank text on an uninitialized engine throws instead of
  // returning an empty result.
  const auto current = lifecycle_.require<StyleTTS2Error>();
  // Nothing to say: no pad-only piece through the models.
  if (platform::unicode::trimWhitespace(text).empty()) return {};
  const auto phonemes = current->phonemizer->phonemize(text);
  const auto pieces = PhonemeChunker::chunk(phonemes, StyleTTS2Constants::maxPhonemeChunkChars);
  // Computed once and reused for every piece. It follows the phonemizer, so text that cannot be
  // phonemized fails before the clip is opened.
  const auto mel = checkedMel(*current, referenceAudio);
  // With one piece, or none at all, the uncut phoneme string is encoded, so non-blank text leads
  // to a synthesizer call even when the chunker returns nothing.
  if (pieces.size() < 2)
    return current->synthesizer->synthesize(StyleTTS2TextCleaner::encode(phonemes, true), mel.mel, mel.frames,
                                            alpha, beta, noiseSeed);
  std::vector<float> output;
  for (const auto& piece : pieces) {
    const auto ids = StyleTTS2TextCleaner::encode(piece, true);
    // The lookup through synthesizer() is what lets a cleanup between two pieces stop the text;
    // going through current would keep the old synthesizer alive to the end.
    const auto samples = synthesizer()->synthesize(ids, mel.mel, mel.frames, alpha, beta, noiseSeed);
    output.insert(output.end(), samples.begin(), samples.end());
  }
  return output;
}

std::vector<float> StyleTTS2Manager::synthesizeIpa(std::string_view ipa,
                                                   const std::filesystem::path& referenceAudio, float alpha,
                                                   float beta, std::uint64_t noiseSeed) {
  // The encoding runs before synthesizeTokens checks that the engine is available.
  return synthesizeTokens(StyleTTS2TextCleaner::encode(ipa, true), referenceAudio, alpha, beta, noiseSeed);
}

std::vector<float> StyleTTS2Manager::synthesizeTokens(const std::vector<std::int32_t>& tokenIds,
                                                      const std::filesystem::path& referenceAudio,
                                                      float alpha, float beta, std::uint64_t noiseSeed) {
  const auto current = lifecycle_.require<StyleTTS2Error>();
  const auto mel = checkedMel(*current, referenceAudio);
  return current->synthesizer->synthesize(tokenIds, mel.mel, mel.frames, alpha, beta, noiseSeed);
}

// Reads no audio, so a mel obtained once from referenceMel can serve many calls with the same
// voice.
std::vector<float> StyleTTS2Manager::synthesizeTokens(const std::vector<std::int32_t>& tokenIds,
                                                      const std::vector<float>& referenceMel,
                                                      int referenceMelFrames, float alpha, float beta,
                                                      std::uint64_t noiseSeed) {
  return synthesizer()->synthesize(tokenIds, referenceMel, referenceMelFrames, alpha, beta, noiseSeed);
}

void StyleTTS2Manager::cleanup() { lifecycle_.cleanup(); }

}  // namespace rivulet
