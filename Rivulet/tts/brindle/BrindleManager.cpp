/*
 * Turns text or phonemes into audio samples. initialize() builds the model store, synthesizer and
 * phonemizer as one bundle and hands it to the lifecycle, from which the synthesis calls fetch it.
 * Text becomes phonemes and then takes the same path as direct phonemes: cut into pieces, mapped
 * to ids, synthesized piece by piece and joined with silence. A failure in the English front end
 * is absorbed, so that phoneme input stays usable.
 */
#include "Rivulet/tts/brindle/BrindleManager.hpp"

#include <set>

#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/brindle/BrindleSymbols.hpp"
#include "Rivulet/tts/brindle/BrindleSynthesizer.hpp"
#include "Rivulet/tts/common/EnglishFrontEndAssets.hpp"
#include "Rivulet/tts/common/G2PModel.hpp"
#include "Rivulet/tts/common/LexiconAssetCache.hpp"
#include "Rivulet/tts/common/PhonemeChunker.hpp"
#include "Rivulet/tts/common/StyleTTS2Phonemizer.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"

namespace rivulet {

struct BrindleManager::Parts {
  std::shared_ptr<BrindleModelStore> store;
  std::shared_ptr<BrindleSynthesizer> synthesizer;
  std::shared_ptr<StyleTTS2Phonemizer> phonemizer;
};

BrindleManager::BrindleManager(BrindleVariant variant, std::optional<std::filesystem::path> directory,
                               platform::ComputeUnits computeUnits, Options options)
    : variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      options_(std::move(options)) {}

BrindleManager::~BrindleManager() = default;

std::unique_ptr<BrindleManager> BrindleManager::downloadAndCreate(
    BrindleVariant variant, std::optional<std::filesystem::path> directory,
    platform::ComputeUnits computeUnits) {
  // Should initialize() throw, the unique_ptr destroys the manager and the caller sees only the
  // exception.
  auto manager = std::make_unique<BrindleManager>(variant, std::move(directory), computeUnits);
  manager->initialize();
  return manager;
}

bool BrindleManager::isAvailable() const { return lifecycle_.isAvailable(); }

void BrindleManager::initialize() {
  lifecycle_.initialize([this] {
    auto built = std::make_shared<Parts>();
    built->store = std::make_shared<BrindleModelStore>(variant_, directory_, computeUnits_, options_.loader);
    // An exception here leaves the lambda before it returns, so no half-built bundle is handed
    // over.
    built->store->loadIfNeeded();
    built->synthesizer = std::make_shared<BrindleSynthesizer>(built->store, variant_);
    built->phonemizer = englishPhonemizer();
    return std::shared_ptr<const Parts>(std::move(built));
  });
}

// Does not return null: on a std::exception it logs a warning and gives a phonemizer with empty
// tables and no fallback function.
std::shared_ptr<StyleTTS2Phonemizer> BrindleManager::englishPhonemizer() const {
  try {
    EnglishFrontEndAssets::ensureG2PAssets(directory_, {});
    const auto lexiconFolder = EnglishFrontEndAssets::ensureLexiconCache(directory_);
    G2PModel& g2p = EnglishFrontEndAssets::graphemeToPhonemeModel(directory_);
    g2p.ensureModelsAvailable();
    std::set<std::string, std::less<>> allowedTokens;
    for (const char32_t symbol : BrindleSymbols::symbols())
      allowedTokens.insert(platform::unicode::encodeUtf8(std::u32string(1, symbol)));
    LexiconAssetCache lexicon;
    lexicon.ensureLoaded(lexiconFolder, allowedTokens);
    auto tables = lexicon.lexicons();
    // Counted now because the table is moved into the phonemizer below, after which its size is
    // unspecified.
    const auto entries = tables.word.size();
    // The lambda holds only a reference to the model, so the model must outlive the phonemizer.
    auto phonemizer =
        std::make_shared<StyleTTS2Phonemizer>(std::move(tables.word), std::move(tables.caseSensitive),
                                              [&g2p](std::string_view word) { return g2p.phonemize(word); });
    logger_.info("Brindle " + std::string(BrindleVariants::rawValue(variant_)) + " ready — lexicon " +
                 std::to_string(entries) + " entries, compute " +
                 platform::computeUnitsInUseName(computeUnits_));
    return phonemizer;
  } catch (const std::exception& error) {
    logger_.warning(std::string("English frontend load failed (") + error.what() +
                    "); text synthesis unavailable, use synthesize(ipa:). Detail: " + error.what());
    return std::make_shared<StyleTTS2Phonemizer>(LexiconAssetCache::Table{}, LexiconAssetCache::Table{},
                                                 StyleTTS2Phonemizer::GraphemeToPhoneme{});
  }
}

std::vector<float> BrindleManager::synthesize(std::string_view text, std::uint64_t noiseSeed) {
  // Comes before the blank test, so the lifecycle is consulted even for text that needs no model.
  const auto current = lifecycle_.require<BrindleError>();
  // Nothing to say: no model runs.
  if (platform::unicode::trimWhitespace(text).empty()) return {};
  std::string phonemes;
  // Only phonemizer failures are wrapped; errors from synthesizeIpa pass through unchanged.
  try {
    phonemes = current->phonemizer->phonemize(text);
  } catch (const std::exception& error) {
    throw BrindleError::phonemizationFailed(error.what());
  }
  // Text that is not blank but yields no pieces ends in an inputProcessingFailed error there,
  // whereas blank text gives an empty vector.
  return synthesizeIpa(phonemes, noiseSeed);
}

std::vector<float> BrindleManager::synthesizeIpa(std::string_view ipa, std::uint64_t noiseSeed) {
  const auto current = lifecycle_.require<BrindleError>();
  const auto pieces = PhonemeChunker::chunk(ipa, BrindleConstants::maxPhonemeChunkChars);
  if (pieces.empty()) throw BrindleError::inputProcessingFailed("no speakable phonemes in input");
  std::vector<float> output;
  bool spoken = false;
  // The seed offset is the piece's index, not the number spoken so far, so skipping a piece does
  // not shift the seeds of later ones.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto ids = BrindleSymbols::intersperse(BrindleSymbols::sequence(pieces[i]));
    // Skipping before the pause is added means such a piece brings neither sound nor silence of
    // its own.
    if (ids.size() <= 1) continue;
    // The pause depends on how the preceding piece ends: after a full stop, 5280 zeros, which is
    // 220 ms at 24000 samples per second.
    if (i > 0) output.insert(output.end(), static_cast<std::size_t>(pauseSamples(pieces[i - 1])), 0.0f);
    // Unsigned addition wraps, as the seeds of consecutive pieces should.
    const auto samples =
        current->synthesizer->synthesize(ids, options_.noiseScale, options_.speed, noiseSeed + i);
    output.insert(output.end(), samples.begin(), samples.end());
    spoken = true;
  }
  // Reached when every piece was skipped; a synthesizer call that returned no samples still counts
  // as spoken.
  if (!spoken) throw BrindleError::inputProcessingFailed("synthesis produced no audio");
  return output;
}

void BrindleManager::cleanup() { lifecycle_.cleanup(); }

// Returns silence in samples: at 24000 per second the range runs from 1920 (80 ms) for no listed
// mark to 6720 (280 ms) for a question.
int BrindleManager::pauseSamples(std::string_view piece) {
  // Decoded so that back() yields a whole character, not the last byte of a multi-byte phoneme.
  std::u32string scalars = platform::unicode::decodeUtf8(piece);
  while (!scalars.empty() && platform::unicode::isSpaceOrTab(scalars.back())) scalars.pop_back();
  std::size_t start = 0;
  while (start < scalars.size() && platform::unicode::isSpaceOrTab(scalars[start])) ++start;
  // A piece of only spaces and tabs is empty by now, and back() on an empty string is undefined.
  if (start == scalars.size()) return 1920;
  // Only the very last character counts: a full stop followed by a closing quote takes the
  // default.
  switch (scalars.back()) {
    case U'?':
      return 6720;
    case U'!':
      return 5760;
    case U'.':
      return 5280;
    case U';':
      return 3840;
    case U':':
      return 3120;
    case U',':
      return 2160;
    default:
      return 1920;
  }
}

}  // namespace rivulet
