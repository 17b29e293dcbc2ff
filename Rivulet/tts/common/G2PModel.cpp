/*
 * Turns one word into phonemes with an encoder and decoder pair that is loaded on first use. The
 * word's grapheme clusters become ids, the encoder runs once on them, and the decoder then adds
 * one id at a time until the end id or the step limit. The ids are finally mapped back to phoneme
 * strings. One mutex guards the vocabulary and both models and is held through loading and
 * prediction, so calls on the same instance run one after another.
 */
#include "Rivulet/tts/common/G2PModel.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/common/G2PModelError.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/common/detail/GreedyDecoding.hpp"
#include "Rivulet/tts/common/detail/TtsCharacters.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/ModelError.hpp"

namespace rivulet {
namespace {

const AppLogger& g2PModelLogger() {
  static const AppLogger log("com.rivulet.tts", "G2PModel");
  return log;
}

// Ids are read as 64 bits but the models' inputs are built from 32-bit values; one out of range
// raises an error instead of being cut short.
std::int32_t checkedId(std::int64_t id) {
  if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
    throw G2PModelError::vocabLoadFailed("token id " + std::to_string(id) + " does not fit 32 bits");
  return static_cast<std::int32_t>(id);
}

// An absent member and one that is not an integer both give nullopt, so the caller keeps its
// default.
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* member) {
  const auto found = object.find(member);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

}  // namespace

G2PModel& G2PModel::shared() {
  static G2PModel model(Options{});
  return model;
}

G2PModel::G2PModel(Options options) : options_(std::move(options)) {
  // Fills in the platform's loader when none was given, so loadIfNeeded can call it without a
  // test. Nothing is read from disk yet.
  if (!options_.loader) options_.loader = platformModelLoader();
}

void G2PModel::ensureModelsAvailable() {
  platform::MutexLock lock(mutex_);
  loadIfNeeded();
}

// Expects the caller to hold mutex_, as ensureModelsAvailable and phonemize do.
void G2PModel::loadIfNeeded() {
  // All three are tested because the vocabulary is stored before the models are loaded. If a model
  // is missing or fails to load, the next call goes through the whole load again.
  if (graphemeToId_ && encoder_ && decoder_) return;
  const auto folder = options_.folder ? *options_.folder : TtsCacheDirectory::graphemeToPhonemeFolder();
  const auto vocabularyFile = folder / ModelNames::G2P::vocabularyFile;
  std::error_code error;
  if (!std::filesystem::exists(vocabularyFile, error)) throw G2PModelError::fileMissing(vocabularyFile);
  const auto contents = platform::files::read(vocabularyFile);
  if (!contents)
    throw G2PModelError::vocabLoadFailed("g2p_vocab.json could not be read at " + vocabularyFile.string());
  const auto json = platform::parseBoundedJson(*contents, std::nothrow);
  if (json.is_discarded()) throw G2PModelError::vocabLoadFailed("g2p_vocab.json is not JSON");
  const auto structure = [] { return G2PModelError::vocabLoadFailed("invalid JSON structure"); };
  if (!json.is_object() || !json.contains("grapheme_to_id") || !json.contains("id_to_phoneme"))
    throw structure();
  const auto& graphemes = json.at("grapheme_to_id");
  const auto& phonemes = json.at("id_to_phoneme");
  if (!graphemes.is_object() || !phonemes.is_object()) throw structure();
  // Both tables are built in locals, so a malformed entry throws before any member has changed.
  std::map<std::string, std::int64_t, std::less<>> graphemeToId;
  for (const auto& [key, id] : graphemes.items()) {
    if (!id.is_number_integer()) throw structure();
    // phonemize looks words up one grapheme cluster at a time, so a longer key could not be found
    // and is left out. A value of the wrong type, in contrast, rejects the file.
    if (platform::unicode::graphemeClusters(key).size() == 1) graphemeToId[key] = id.get<std::int64_t>();
  }
  std::map<std::int64_t, std::string> idToPhoneme;
  for (const auto& [key, phoneme] : phonemes.items()) {
    if (!phoneme.is_string()) throw structure();
    // The JSON keys are text; one that is not an integer is skipped.
    if (const auto id = tts_detail::parseStrictInteger(key)) idToPhoneme[*id] = phoneme.get<std::string>();
  }
  // Counted before the moves below, for the log line.
  const auto graphemeCount = graphemeToId.size();
  const auto phonemeCount = idToPhoneme.size();
  graphemeToId_ = std::move(graphemeToId);
  idToPhoneme_ = std::move(idToPhoneme);
  // When the file does not give an id, the member keeps the value it has.
  bosTokenId_ = optionalInteger(json, "bos_token_id").value_or(bosTokenId_);
  eosTokenId_ = optionalInteger(json, "eos_token_id").value_or(eosTokenId_);
  unkTokenId_ = optionalInteger(json, "unk_token_id").value_or(unkTokenId_);
  g2PModelLogger().info("Loaded G2P vocab (" + std::to_string(graphemeCount) + " graphemes, " +
                        std::to_string(phonemeCount) + " phonemes)");
  const auto encoderPath = folder / ModelNames::G2P::encoderFile;
  const auto decoderPath = folder / ModelNames::G2P::decoderFile;
  if (!std::filesystem::exists(encoderPath, error)) throw G2PModelError::fileMissing(encoderPath);
  if (!std::filesystem::exists(decoderPath, error)) throw G2PModelError::fileMissing(decoderPath);
  platform::ModelConfiguration configuration;
  configuration.computeUnits = platform::ComputeUnits::cpuOnly;
  encoder_ = options_.loader(encoderPath, configuration);
  decoder_ = options_.loader(decoderPath, configuration);
  g2PModelLogger().info("Loaded G2P CoreML models");
}

std::optional<std::vector<std::string>> G2PModel::phonemize(std::string_view word) {
  platform::MutexLock lock(mutex_);
  try {
    loadIfNeeded();
  } catch (const std::exception& error) {
    // The policy covers load failures only: raise passes the error on, otherwise the word is
    // logged and gets no answer. Prediction errors further down are thrown under either policy.
    if (options_.loadFailure == G2PLoadFailurePolicy::raise) throw;
    g2PModelLogger().warning("G2P unavailable, returning nothing for word: " + std::string(word) + " (" +
                             error.what() + ")");
    return std::nullopt;
  }
  if (!graphemeToId_ || !idToPhoneme_ || !encoder_ || !decoder_) return std::nullopt;

  // The input is the start id, one id per grapheme cluster and the end id, so "cat" gives five. A
  // cluster outside the vocabulary takes the unknown id and still holds its place.
  std::vector<std::int32_t> inputIds = {checkedId(bosTokenId_)};
  for (const auto& character : platform::unicode::graphemeClusters(word)) {
    const auto found = graphemeToId_->find(character);
    inputIds.push_back(checkedId(found == graphemeToId_->end() ? unkTokenId_ : found->second));
  }
  inputIds.push_back(checkedId(eosTokenId_));

  std::optional<platform::MultiArray> hiddenStates;
  try {
    hiddenStates =
        encoder_
            ->prediction(platform::DictionaryFeatureProvider({{"input_ids", tts_detail::idRow(inputIds)}}))
            .featureValue("encoder_hidden_states");
  } catch (const platform::ModelError&) {
    throw G2PModelError::encoderPredictionFailed();
  }
  // A prediction that succeeds without this output counts as a failed one.
  if (!hiddenStates) throw G2PModelError::encoderPredictionFailed();

  std::vector<std::int32_t> sequence = {checkedId(bosTokenId_)};
  // Greedy decoding: each step runs the decoder on the whole sequence so far and adds one id.
  // Reaching the limit is not an error; what was decoded until then is used.
  for (int step = 0; step < maxDecodeSteps; ++step) {
    const auto n = static_cast<std::int64_t>(sequence.size());
    std::vector<std::int32_t> positions(sequence.size());
    // Positions count from 2, so a sequence of three ids gets 2, 3 and 4.
    for (std::size_t j = 0; j < positions.size(); ++j) positions[j] = static_cast<std::int32_t>(j + 2);
    // Zero on and left of the diagonal, -10000 to its right, so a position sees itself and earlier
    // ones only. With n = 3 the first row is 0, -10000, -10000 and the last is all zeros.
    platform::MultiArray mask({1, n, n}, platform::MultiArrayDataType::float32);
    for (std::int64_t j = 0; j < n; ++j)
      for (std::int64_t k = 0; k < n; ++k) mask.setValue({0, j, k}, k > j ? -10000.0 : 0.0);
    std::optional<platform::MultiArray> logits;
    try {
      logits = decoder_
                   ->prediction(platform::DictionaryFeatureProvider(
                       {{"decoder_input_ids", tts_detail::idRow(sequence)},
                        {"encoder_hidden_states", *hiddenStates},
                        {"position_ids", tts_detail::idRow(positions)},
                        {"causal_mask", mask}}))
                   .featureValue("logits");
    } catch (const platform::ModelError&) {
      throw G2PModelError::decoderPredictionFailed();
    }
    if (!logits) throw G2PModelError::decoderPredictionFailed();
    const auto next = tts_detail::lastPositionArgMax(*logits);
    if (!next) throw G2PModelError::decoderPredictionFailed();
    // Tested before the id is added, so the end id does not enter the sequence.
    if (*next == eosTokenId_) break;
    sequence.push_back(checkedId(*next));
  }

  // The sequence always opens with the start id, which is no phoneme; id 0 and the other special
  // ids are dropped with it. An id without an entry in the vocabulary is passed over silently.
  const std::set<std::int64_t> skipped = {0, bosTokenId_, eosTokenId_, unkTokenId_};
  std::vector<std::string> phonemes;
  for (const auto id : sequence) {
    if (skipped.contains(id)) continue;
    if (const auto found = idToPhoneme_->find(id); found != idToPhoneme_->end())
      phonemes.push_back(found->second);
  }
  // A word that yields no phonemes gets the same nullopt as a load failure that was not raised.
  if (phonemes.empty()) return std::nullopt;
  return phonemes;
}

}  // namespace rivulet
