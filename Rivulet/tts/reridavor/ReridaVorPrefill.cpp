/*
 * Advances a KV cache by feeding conditioning vectors of kWidth floats through a model, voice
 * first and text after it. prefill validates the text, gets a state from prefillVoice and passes
 * it on to prefillText. Both of those choose between runCondPrefill, which can send several tokens
 * per prediction, and runCondStep, which sends one. The state links the calls: a prediction takes
 * its caches as inputs and its outputs go back into the state, so the calls must follow token
 * order.
 */
#include "Rivulet/tts/reridavor/ReridaVorPrefill.hpp"

#include <algorithm>
#include <cstring>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/detail/ReridaVorArrays.hpp"

namespace rivulet::ReridaVorPrefill {
namespace {

constexpr std::int64_t kWidth = ReridaVorKVCache::kWidth;

const AppLogger& reridaVorPrefillLogger() { return AppLogger::shared("ReridaVorSynthesizer"); }

// Both conditions matter: callers dereference condPrefillKeys right after a true result.
bool batched(const Models& models) { return models.useFastPrefill && models.condPrefillKeys.has_value(); }

void checkEmbeddings(const std::vector<std::vector<float>>& embeddings) {
  for (std::size_t j = 0; j < embeddings.size(); ++j) {
    if (embeddings[j].size() < static_cast<std::size_t>(kWidth)) {
      throw ReridaVORError::processingFailed("text embedding " + std::to_string(j) + " has " +
                                             std::to_string(embeddings[j].size()) + " floats, expected 1024");
    }
  }
}

}  // namespace

// tokenCount counts rows of kWidth floats. If kBatchTokens were 4, 10 tokens would go out as
// batches of 4, 4 and 2, the last with valid_len 2; a count of 0 makes no prediction.
void runCondPrefill(std::span<const float> flatConditioning, std::int64_t tokenCount,
                    ReridaVorKVCacheState& state, platform::Model& model, const ReridaVorLayerKeys& keys) {
  for (std::int64_t start = 0; start < tokenCount;) {
    const std::int64_t n = std::min(tokenCount - start, kBatchTokens);
    platform::MultiArray conditioning = detail::floatArray({1, kBatchTokens, kWidth});
    const auto offset = static_cast<std::size_t>(start * kWidth);
    if (offset < flatConditioning.size()) {
      // Two limits apply: the rows this batch covers and the floats left in the source, so the
      // copy stays inside both buffers even when the source is shorter than tokenCount rows.
      const std::size_t m = std::min(flatConditioning.size() - offset, static_cast<std::size_t>(n * kWidth));
      std::memcpy(conditioning.data<float>(), flatConditioning.data() + offset, m * sizeof(float));
    }
    const float validLength[] = {static_cast<float>(n)};
    platform::FeatureDictionary inputs{{"conditioning", conditioning},
                                       {"valid_len", detail::floatArray({1}, validLength)}};
    ReridaVorKVCache::addCacheInputs(inputs, state, std::min(keys.cacheKeys.size(), state.caches.size()));
    const auto outputs = model.prediction(platform::DictionaryFeatureProvider(inputs));
    // Has to come before the next round, whose addCacheInputs takes the caches from state.
    ReridaVorKVCache::extractCacheOutputs(outputs, state, keys, "cond_prefill");
    start += n;
  }
}

void runCondStep(std::span<const float> source, std::size_t offset, ReridaVorKVCacheState& state,
                 platform::Model& model, const ReridaVorLayerKeys& keys) {
  platform::FeatureDictionary inputs{
      {"conditioning", ReridaVorKVCache::conditioningToken(source, offset, kWidth)}};
  ReridaVorKVCache::addCacheInputs(inputs, state, std::min(keys.cacheKeys.size(), state.caches.size()));
  const auto outputs = model.prediction(platform::DictionaryFeatureProvider(inputs));
  ReridaVorKVCache::extractCacheOutputs(outputs, state, keys, "cond_step");
}

ReridaVorKVCacheState prefillVoice(const ReridaVorVoiceData& voice,
                                   const std::optional<std::vector<float>>& bosBeforeVoice,
                                   const Models& models) {
  const auto layers = static_cast<std::int64_t>(models.condStepKeys.cacheKeys.size());
  const bool split = models.condStepKeys.vCacheKeys.has_value();
  // A snapshot replaces the model run entirely, so bosBeforeVoice is not needed and the audio
  // prompt is not read.
  if (voice.cacheSnapshot) return ReridaVorKVCache::fromSnapshot(*voice.cacheSnapshot, layers, split);
  ReridaVorKVCacheState state = ReridaVorKVCache::empty(layers, split);
  const std::int64_t prompt = voice.promptLength;
  // A voice without a prompt gives the empty cache, again before bosBeforeVoice is checked.
  if (prompt < 1) return state;
  if (!bosBeforeVoice) {
    throw ReridaVORError::processingFailed(
        "ReridaVOR v1 cloned-voice prefill requires bos_before_voice constant. Re-download the language pack "
        "to get "
        "constants_bin/bos_before_voice.bin.");
  }
  // An exact match, because the batched path puts this row in front of the voice; an extra float
  // would shift each row after it.
  if (bosBeforeVoice->size() != static_cast<std::size_t>(kWidth)) {
    throw ReridaVORError::processingFailed("bos_before_voice has " + std::to_string(bosBeforeVoice->size()) +
                                           " floats, expected 1024");
  }
  if (voice.audioPrompt.size() < static_cast<std::size_t>(prompt * kWidth)) {
    throw ReridaVORError::processingFailed("voice prompt holds " + std::to_string(voice.audioPrompt.size()) +
                                           " floats, expected " + std::to_string(prompt * kWidth));
  }
  if (batched(models)) {
    std::vector<float> flat(*bosBeforeVoice);
    flat.insert(flat.end(), voice.audioPrompt.begin(), voice.audioPrompt.begin() + prompt * kWidth);
    // The added 1 is the bos row. A prompt of 3 gives 4 rows, 4096 floats; the step path below
    // makes 4 single predictions for the same input.
    runCondPrefill(flat, prompt + 1, state, models.condPrefill, *models.condPrefillKeys);
    return state;
  }
  runCondStep(*bosBeforeVoice, 0, state, models.condStep, models.condStepKeys);
  for (std::int64_t i = 0; i < prompt; ++i) {
    runCondStep(voice.audioPrompt, static_cast<std::size_t>(i * kWidth), state, models.condStep,
                models.condStepKeys);
  }
  return state;
}

void prefillText(ReridaVorKVCacheState& state, const std::vector<std::vector<float>>& textEmbeddings,
                 const Models& models) {
  // Checked before the first prediction, so a short row fails with state still unchanged.
  checkEmbeddings(textEmbeddings);
  if (textEmbeddings.empty()) return;
  if (batched(models)) {
    std::vector<float> flat;
    flat.reserve(textEmbeddings.size() * kWidth);
    // Cuts a longer row to kWidth so that rows stay aligned in flat.
    for (const auto& row : textEmbeddings) flat.insert(flat.end(), row.begin(), row.begin() + kWidth);
    runCondPrefill(flat, static_cast<std::int64_t>(textEmbeddings.size()), state, models.condPrefill,
                   *models.condPrefillKeys);
    return;
  }
  for (const auto& row : textEmbeddings) runCondStep(row, 0, state, models.condStep, models.condStepKeys);
}

ReridaVorKVCacheState prefill(const ReridaVorVoiceData& voice,
                              const std::vector<std::vector<float>>& textEmbeddings,
                              const std::optional<std::vector<float>>& bosBeforeVoice, const Models& models) {
  // prefillText repeats this check; doing it here too makes a short row fail before the voice is
  // run.
  checkEmbeddings(textEmbeddings);
  ReridaVorKVCacheState state = prefillVoice(voice, bosBeforeVoice, models);
  prefillText(state, textEmbeddings, models);
  if (!state.positions.empty()) {
    const auto position = static_cast<std::int64_t>(detail::readFloats(state.positions[0], 1, "position")[0]);
    reridaVorPrefillLogger().info("KV cache prefilled to position " + std::to_string(position));
  }
  return state;
}

}  // namespace rivulet::ReridaVorPrefill
