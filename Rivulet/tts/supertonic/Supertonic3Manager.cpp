/*
 * Loads the engine and turns text into one audio buffer. initialize builds the model store, the
 * character indexer and the synthesizer and hands them to `lifecycle_` as one bundle. synthesize
 * takes that bundle back, cuts the text with chunksFor, runs the chunks in order and joins their
 * samples with silence. So initialize has to come before synthesize; downloadAndCreate does
 * construction and loading in one call.
 */
#include "Rivulet/tts/supertonic/Supertonic3Manager.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Synthesizer.hpp"
#include "Rivulet/tts/supertonic/Supertonic3TextChunker.hpp"
#include "Rivulet/tts/supertonic/Supertonic3UnicodeProcessor.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"

namespace rivulet {
namespace {

const AppLogger& supertonic3ManagerLogger() { return AppLogger::shared("Supertonic3Manager"); }

// The failures found here are thrown as plain runtime errors so that the single catch gives them,
// and those of the reader and parser, one kind.
std::vector<std::int64_t> readIndexer(const std::filesystem::path& file) {
  try {
    const std::optional<std::string> text = platform::files::read(file);
    if (!text) throw std::runtime_error("no such file: " + file.string());
    const nlohmann::json array = platform::parseBoundedJson(*text);
    if (!array.is_array()) throw std::runtime_error("not a JSON array");
    std::vector<std::int64_t> indexer;
    indexer.reserve(array.size());
    for (const nlohmann::json& value : array) {
      if (!value.is_number_integer())
        throw std::runtime_error("the array holds a value that is not an integer");
      indexer.push_back(value.get<std::int64_t>());
    }
    return indexer;
  } catch (const std::exception& error) {
    throw Supertonic3Error::unicodeIndexerLoadFailed(error.what());
  }
}

// Cuts `piece` until each part's processed form fits the encoder's positions.
void appendFitting(const std::string& piece, const std::string& language, Supertonic3TextForm form,
                   std::vector<std::string>& chunks) {
  // The processed form is measured rather than the raw piece, because language and form affect how
  // many positions it takes.
  const std::int64_t length = Supertonic3UnicodeProcessor::processedLength(piece, language, form);
  if (length <= Supertonic3Constants::textTFixed) {
    chunks.push_back(piece);
    return;
  }
  // Halves the limit by visible characters, not bytes: 60 clusters are cut at 30. The floor of 1
  // matters for a single cluster, where 1 / 2 would ask for chunks of length 0.
  const auto characters = static_cast<int>(platform::unicode::graphemeClusters(piece).size());
  const std::vector<std::string> parts = Supertonic3TextChunker::chunk(piece, std::max(1, characters / 2));
  // One part means the chunker found no further cut, and recursing on it would never end.
  if (parts.size() <= 1) throw Supertonic3Error::textTooLong(length, Supertonic3Constants::textTFixed);
  // Parts are handled depth first, so `chunks` stays in reading order.
  for (const std::string& part : parts) appendFitting(part, language, form, chunks);
}

}  // namespace

// What initialize produces. It is filled completely before being handed over as const, so a throw
// midway leaves no half-built bundle to use.
struct Supertonic3Manager::Parts {
  std::shared_ptr<Supertonic3ModelStore> store;
  std::shared_ptr<const Supertonic3Synthesizer> synthesizer;
  // Has to equal the form given to the synthesizer's text processor: chunksFor measures lengths
  // with this one, and a difference would make those lengths wrong.
  Supertonic3TextForm textForm = Supertonic3TextForm::languageTags;
};

// Only stores the settings; no file is read and no model loaded until initialize.
Supertonic3Manager::Supertonic3Manager(std::optional<std::filesystem::path> directory,
                                       platform::ComputeUnits computeUnits,
                                       Supertonic3VectorEstimator vectorEstimator,
                                       Supertonic3ModelStore::ModelLoader loader,
                                       Supertonic3LatentSampler::UniformSource rng)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      vectorEstimator_(vectorEstimator),
      loader_(std::move(loader)),
      rng_(std::move(rng)) {}

Supertonic3Manager::~Supertonic3Manager() = default;

std::unique_ptr<Supertonic3Manager> Supertonic3Manager::downloadAndCreate(
    std::optional<std::filesystem::path> cacheDirectory, platform::ComputeUnits computeUnits,
    Supertonic3VectorEstimator vectorEstimator) {
  auto manager =
      std::make_unique<Supertonic3Manager>(std::move(cacheDirectory), computeUnits, vectorEstimator);
  // If loading throws, the unique_ptr frees the manager and the caller gets only the exception.
  manager->initialize();
  return manager;
}

bool Supertonic3Manager::isAvailable() const { return lifecycle_.isAvailable(); }

void Supertonic3Manager::initialize() {
  lifecycle_.initialize([this] {
    auto parts = std::make_shared<Parts>();
    parts->store =
        std::make_shared<Supertonic3ModelStore>(directory_, computeUnits_, vectorEstimator_, loader_);
    // Loading comes first because the following steps take the indexer file and the text encoder
    // from this store.
    parts->store->loadIfNeeded();
    std::vector<std::int64_t> indexer = readIndexer(parts->store->unicodeIndexerURL());
    // The text form is chosen from the loaded encoder's own metadata, not from a caller's setting.
    parts->textForm = supertonic3TextForm(parts->store->textEncoder()->modelDescription().metadata);
    parts->synthesizer = std::make_shared<const Supertonic3Synthesizer>(
        parts->store, Supertonic3UnicodeProcessor(std::move(indexer), parts->textForm), rng_);
    supertonic3ManagerLogger().info(
        "Supertonic-3 ready (compute units: " + platform::computeUnitsInUseName(computeUnits_) + ")");
    return std::shared_ptr<const Parts>(std::move(parts));
  });
}

std::vector<std::string> Supertonic3Manager::chunksFor(const std::string& text, const std::string& language,
                                                       Supertonic3TextForm form) {
  // This is only a first cut, at 57 for Korean and Japanese and 70 otherwise; appendFitting may
  // cut a piece again when its processed form is too long.
  const int limit = Supertonic3Constants::isCjkLanguage(language) ? Supertonic3Constants::maxChunkLengthCJK
                                                                  : Supertonic3Constants::maxChunkLengthLatin;
  const std::vector<std::string> pieces = Supertonic3TextChunker::chunk(text, limit);
  // Empty text is reported ahead of an unknown language when both apply.
  if (pieces.empty()) throw Supertonic3Error::emptyText();
  // The language is checked before any length, so an unknown one is reported as such.
  if (!supertonic3Speaks(form, language)) throw Supertonic3Error::unsupportedLanguage(language);
  std::vector<std::string> chunks;
  for (const std::string& piece : pieces) appendFitting(piece, language, form, chunks);
  return chunks;
}

Supertonic3Manager::Result Supertonic3Manager::synthesize(const std::string& text,
                                                          const std::string& language,
                                                          const Supertonic3VoiceStyle& style, int totalSteps,
                                                          float speed, float silenceDuration) {
  const auto parts = lifecycle_.require<Supertonic3Error>();
  const Supertonic3ModelStore& store = *parts->store;
  const Supertonic3Synthesizer& synthesizer = *parts->synthesizer;
  // Zero steps passes this check; a negative count is refused before any text is cut or model run.
  if (totalSteps < 0)
    throw Supertonic3Error::inferenceFailed(
        "vector_estimator", "totalSteps must not be negative (" + std::to_string(totalSteps) + ")");
  const std::vector<std::string> chunks = chunksFor(text, language, parts->textForm);

  const std::int64_t sampleRate = store.config().ae.sampleRate;
  // Truncated to whole samples: 0.05 s at 44100 Hz gives 2205.
  const double silenceSamples =
      std::trunc(static_cast<double>(silenceDuration) * static_cast<double>(sampleRate));
  // A pause of more than a day of samples is not a pause.
  if (!std::isfinite(silenceSamples) || silenceSamples > 86400.0 * static_cast<double>(sampleRate))
    throw Supertonic3Error::inferenceFailed("silence", "silence duration is not a usable length of time");
  // The cast relies on the check above, since converting NaN or infinity to an integer is
  // undefined. A negative duration simply means no pause.
  const std::size_t silence = silenceSamples > 0 ? static_cast<std::size_t>(silenceSamples) : 0;

  Result result;
  result.sampleRate = sampleRate;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    Supertonic3Synthesizer::Result chunk = synthesizer.infer(chunks[i], language, style, totalSteps, speed);
    // Silence goes between chunks only, not before the first or after the last: three chunks get
    // two pauses, 4410 samples at the default settings.
    if (i > 0) result.samples.insert(result.samples.end(), silence, 0.0F);
    result.samples.insert(result.samples.end(), chunk.samples.begin(), chunk.samples.end());
  }
  // Computed from the joined buffer, so pauses count: 88200 samples at 44100 Hz are 2.0 s. A rate
  // of zero or below yields 0 instead of a division.
  result.duration =
      sampleRate > 0
          ? static_cast<float>(static_cast<double>(result.samples.size()) / static_cast<double>(sampleRate))
          : 0.0F;
  return result;
}

void Supertonic3Manager::cleanup() { lifecycle_.cleanup(); }

}  // namespace rivulet
