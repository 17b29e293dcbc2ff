/*
 * Turns a word into pronunciation characters by running the encoder once and then the decoder step
 * by step on its own growing output. The word travels as tagged UTF-8 bytes shifted into ids, and
 * the chosen ids are shifted back into bytes, validated and split into characters. Both public
 * calls take the mutex before loadIfNeeded, and phonemize keeps it through the predictions, so a
 * slow word holds up other callers.
 */
#include "Rivulet/tts/common/MultilingualG2PModel.hpp"

#include <limits>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/common/MultilingualG2PError.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/common/detail/GreedyDecoding.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/ModelError.hpp"

namespace rivulet {
namespace {

const AppLogger& multilingualG2PModelLogger() {
  static const AppLogger log("com.rivulet.tts", "MultilingualG2PModel");
  return log;
}

}  // namespace

MultilingualG2PModel& MultilingualG2PModel::shared() {
  static MultilingualG2PModel model(Options{});
  return model;
}

MultilingualG2PModel::MultilingualG2PModel(Options options) : options_(std::move(options)) {
  // Filled in here so that loadIfNeeded can call the loader without testing it.
  if (!options_.loader) options_.loader = platformModelLoader();
}

void MultilingualG2PModel::ensureModelsAvailable() {
  platform::MutexLock lock(mutex_);
  loadIfNeeded();
}

void MultilingualG2PModel::loadIfNeeded() {
  // Both are required: if the decoder's load throws, the encoder is already stored, and the next
  // call has to load the pair again.
  if (encoder_ && decoder_) return;
  const auto folder = options_.folder ? *options_.folder : TtsCacheDirectory::graphemeToPhonemeFolder();
  const auto encoderPath = folder / ModelNames::MultilingualG2P::encoderFile;
  const auto decoderPath = folder / ModelNames::MultilingualG2P::decoderFile;
  std::error_code error;
  // Both paths are checked before either model is loaded, so an absent decoder is reported without
  // the cost of loading the encoder.
  if (!std::filesystem::exists(encoderPath, error))
    throw MultilingualG2PError::modelLoadFailed("MultilingualG2PEncoder.mlmodelc not found at " +
                                                encoderPath.string());
  if (!std::filesystem::exists(decoderPath, error))
    throw MultilingualG2PError::modelLoadFailed("MultilingualG2PDecoder.mlmodelc not found at " +
                                                decoderPath.string());
  platform::ModelConfiguration configuration;
  configuration.computeUnits = platform::ComputeUnits::cpuOnly;
  encoder_ = options_.loader(encoderPath, configuration);
  decoder_ = options_.loader(decoderPath, configuration);
  multilingualG2PModelLogger().info("Loaded multilingual G2P CoreML models from " + folder.string());
}

std::optional<std::vector<std::string>> MultilingualG2PModel::phonemize(std::string_view word,
                                                                        MultilingualG2PLanguage language) {
  platform::MutexLock lock(mutex_);
  try {
    loadIfNeeded();
  } catch (const std::exception& error) {
    // The bare throw keeps the original exception type. The policy covers loading alone; a failed
    // prediction further down throws under either setting.
    if (options_.loadFailure == G2PLoadFailurePolicy::raise) throw;
    multilingualG2PModelLogger().warning("Multilingual G2P unavailable, returning nothing for word: " +
                                         std::string(word) + " (" + error.what() + ")");
    return std::nullopt;
  }
  // Covers a loader that returned null without throwing.
  if (!encoder_ || !decoder_) return std::nullopt;

  const auto text = language.prefix() + std::string(word);
  std::vector<std::int32_t> inputIds;
  // The byte must be unsigned: "é" is the bytes 195 and 169, giving ids 198 and 172, whereas a
  // signed char would make them negative.
  for (const unsigned char byte : text) inputIds.push_back(static_cast<std::int32_t>(byte) + byteOffset);
  const auto inputArray = tts_detail::idRow(inputIds);
  // All ones, because a single word is sent without padding. The decoder gets the same mask, as it
  // describes the encoder's positions.
  auto attentionMask = tts_detail::idRow(std::vector<std::int32_t>(inputIds.size(), 1));

  std::optional<platform::MultiArray> hiddenState;
  try {
    hiddenState = encoder_
                      ->prediction(platform::DictionaryFeatureProvider(
                          {{"input_ids", inputArray}, {"attention_mask", attentionMask}}))
                      .featureValue("last_hidden_state");
  } catch (const platform::ModelError&) {
    throw MultilingualG2PError::encoderPredictionFailed();
  }
  // A missing output is reported like a failed prediction, so the dereference in the loop below is
  // valid.
  if (!hiddenState) throw MultilingualG2PError::encoderPredictionFailed();

  // The pad id serves as the decoder's start token; it is skipped when the bytes are collected.
  std::vector<std::int32_t> sequence = {padTokenId};
  // Running out of steps is no error: the bytes gathered so far are used. If the limit cuts a
  // multi-byte character in half, though, the UTF-8 check below turns the result into nothing.
  for (int step = 0; step < maxDecodeSteps; ++step) {
    std::optional<platform::MultiArray> logits;
    try {
      logits = decoder_
                   ->prediction(platform::DictionaryFeatureProvider(
                       {{"decoder_input_ids", tts_detail::idRow(sequence)},
                        {"encoder_hidden_states", *hiddenState},
                        {"encoder_attention_mask", attentionMask}}))
                   .featureValue("logits");
    } catch (const platform::ModelError&) {
      throw MultilingualG2PError::decoderPredictionFailed();
    }
    if (!logits) throw MultilingualG2PError::decoderPredictionFailed();
    const auto next = tts_detail::lastPositionArgMax(*logits);
    if (!next) throw MultilingualG2PError::decoderPredictionFailed();
    // Leaves before the push, so the end token does not enter the sequence.
    if (*next == eosTokenId) break;
    // A larger id would change its value in the narrowing cast below.
    if (*next > std::numeric_limits<std::int32_t>::max())
      throw MultilingualG2PError::decoderPredictionFailed();
    sequence.push_back(static_cast<std::int32_t>(*next));
  }

  std::string bytes;
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    // Id 100 becomes 97, the letter "a". Ids below 3 or above 258 stand for no byte and are
    // dropped without ending the word.
    const auto value = sequence[i] - byteOffset;
    if (value >= 0 && value <= 255) bytes.push_back(static_cast<char>(value));
  }
  if (bytes.empty() || !platform::unicode::isValidUtf8(bytes)) return std::nullopt;
  std::vector<std::string> characters;
  for (auto& character : platform::unicode::graphemeClusters(bytes)) {
    const auto scalars = platform::unicode::decodeUtf8(character);
    // Tests single-scalar clusters only, so a space carrying a combining mark is kept. Output made
    // up of plain spaces gives an empty list, not nullopt.
    if (scalars.size() == 1 && platform::unicode::isSpaceOrTab(scalars[0])) continue;
    characters.push_back(std::move(character));
  }
  return characters;
}

}  // namespace rivulet
