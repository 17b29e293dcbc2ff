/*
 * Runs one synthesis from text to samples: prompt ids, one prefill pass, a token-by-token decode
 * loop, then the codec. The prefill yields the first logits and the key-value cache; the cache
 * seeds either our backbone step or the decode model's state, and generate then alternates
 * sampling with single steps through a callback, so both routes share one loop. Mutable data such
 * as cache, state and random generator is created per call, which lets calls share the loaded
 * models. Missing or misshapen model outputs are reported as errors before their data is read.
 */
#include "Rivulet/tts/neutts/NeuTtsSynthesizer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsPrompt.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/Float16.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {
namespace {

using Clock = std::chrono::steady_clock;
using platform::MultiArray;
using platform::MultiArrayDataType;
namespace feature = platform::contract::neutts::features;

// Clock is the steady clock, so a change of the system time during a synthesis cannot distort a
// duration.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The numeric codes model runtimes report element types by: kind in the high half (float
// 0x10000, integer 0x20000), bits in the low half.
std::int64_t dataTypeCode(MultiArrayDataType type) {
  // Serves the error text in floatBuffer. float16 gives 65536 + 16 = 65552 and int32 gives 131072
  // + 32 = 131104.
  switch (type) {
    case MultiArrayDataType::float16:
      return 0x10000 | 16;
    case MultiArrayDataType::float32:
      return 0x10000 | 32;
    case MultiArrayDataType::float64:
      return 0x10000 | 64;
    case MultiArrayDataType::int32:
      return 0x20000 | 32;
    case MultiArrayDataType::int64:
      return 0x20000 | 64;
    case MultiArrayDataType::int8:
      return 0x20000 | 8;
  }
  return 0;
}

std::optional<MultiArray> output(const platform::FeatureProvider& provider, std::string_view name) {
  return provider.featureValue(std::string(name));
}

// The decode step's threads: those other processes leave free, at most four (beyond them a
// step's reads of its weights gain little), within the caller's limit.
int stepThreads() {
  // A limit of 0 or below counts as no limit. With 6 free cores a limit of 2 gives 2 threads, no
  // limit gives 4, and with no free core the clamp still leaves 1.
  const int limit = platform::ModelCallThreadLimit::current();
  return std::clamp(limit > 0 ? std::min(limit, platform::freeCores()) : platform::freeCores(), 1, 4);
}

bool isSpeaker(std::string_view speaker) {
  return std::find(NeuTtsConstants::speakers.begin(), NeuTtsConstants::speakers.end(), speaker) !=
         NeuTtsConstants::speakers.end();
}

}  // namespace

// The default layout is read from models_, as the parameter has already been moved from. This
// needs models_ to be declared before layout_, since members are initialized in declaration order.
NeuTtsSynthesizer::NeuTtsSynthesizer(NeuTtsModels models, std::optional<CacheLayout> layout,
                                     Phonemizer phonemizer)
    : models_(std::move(models)),
      layout_(layout.value_or(models_.cacheLayout)),
      phonemizer_(std::move(phonemizer)) {}

// The model set decides the prompt form, not the caller. A phonemizer that is set but not needed
// is ignored; one that is needed but absent is an error.
std::vector<std::int64_t> NeuTtsSynthesizer::promptIds(std::string_view text,
                                                       const NeuTtsPrompt::SpeakerReference& reference,
                                                       std::string_view emotion) const {
  const NeuTtsBpeTokenizer& tokenizer = *models_.tokenizer;
  if (!models_.chatPrompt) return NeuTtsPrompt::buildIds(tokenizer, text, reference, emotion);
  if (!phonemizer_)
    throw NeuTtsError::phonemizationFailed("the model reads phonemes and no phonemizer is set");
  std::string transcript, spoken;
  try {
    // Normalization happens here because buildChatIds only tidies white space. Transcript and text
    // are converted in separate calls so that an emotion marker can go between them.
    transcript = phonemizer_(NeuTtsPrompt::normalizeText(reference.text));
    spoken = phonemizer_(NeuTtsPrompt::normalizeText(text));
  } catch (const std::exception& error) {
    // Whatever standard exception the phonemizer throws becomes one error kind, with its message
    // kept.
    throw NeuTtsError::phonemizationFailed(error.what());
  }
  return NeuTtsPrompt::buildChatIds(tokenizer, spoken, reference, transcript, emotion);
}

// Arguments, reference and prompt are all checked before the first model runs, so bad input fails
// early. The reference is read from disk on each call.
NeuTtsSynthesizer::Result NeuTtsSynthesizer::synthesize(std::string_view text, std::string_view speaker,
                                                        std::string_view emotion, float temperature,
                                                        std::int64_t topK, std::uint64_t seed) const {
  if (topK < 1) throw NeuTtsError::invalidTopK(topK);
  // The name becomes part of a file path below, so it must be one of the known speakers first.
  if (!isSpeaker(speaker)) throw NeuTtsError::unknownSpeaker(speaker);
  const NeuTtsPrompt::SpeakerReference reference =
      NeuTtsPrompt::readSpeakerReference(models_.repoDir / "samples" / (std::string(speaker) + ".json"));
  const NeuTtsBpeTokenizer& tokenizer = *models_.tokenizer;
  const std::vector<std::int64_t> ids = promptIds(text, reference, emotion);
  const auto promptLength = static_cast<std::int64_t>(ids.size());
  // Looked up before the prefill, so a tokenizer without an end token fails before any model work
  // is done.
  const std::optional<std::int64_t> endId = tokenizer.tokenId(NeuTtsPrompt::speechGenerationEnd);
  if (!endId) throw NeuTtsError::missingSpecialToken(NeuTtsPrompt::speechGenerationEnd);

  Result result;
  const Clock::time_point prefillStart = Clock::now();
  // The array always has the full window length, and the prompt fills its front: 200 ids take
  // places 0 to 199. The length input tells the model where the prompt ends, and checked in the
  // prompt code ensures the ids fit.
  MultiArray inputIds({1, NeuTtsConstants::prefillLength}, MultiArrayDataType::int32);
  std::transform(ids.begin(), ids.end(), inputIds.data<std::int32_t>(),
                 [](std::int64_t id) { return static_cast<std::int32_t>(id); });
  MultiArray inputLength({1}, MultiArrayDataType::int32);
  inputLength.data<std::int32_t>()[0] = static_cast<std::int32_t>(promptLength);
  const platform::DictionaryFeatureProvider prefilled =
      models_.prefill->prediction(platform::DictionaryFeatureProvider(
          {{std::string(feature::inputIds), inputIds}, {std::string(feature::inputLength), inputLength}}));
  const auto logitsLast = output(prefilled, feature::logitsLast);
  const auto kvK = output(prefilled, feature::keyCache);
  const auto kvV = output(prefilled, feature::valueCache);
  if (!logitsLast || !kvK || !kvV) throw NeuTtsError::missingOutput("logits_last/kv_k/kv_v");
  result.prefillSeconds = secondsSince(prefillStart);

  std::vector<std::int64_t> generated;
  if (models_.backbone) {
    // seed takes plain float spans over the cache, so the arrays must be float32 and without gaps
    // between elements.
    for (const MultiArray* cache : {&*kvK, &*kvV})
      if (cache->dataType() != MultiArrayDataType::float32 || !cache->isContiguous())
        throw NeuTtsError::missingOutput("logits_last/kv_k/kv_v");
    // The step is made anew for each synthesis, while the backbone behind it is const and shared.
    NeuTtsBackboneStep step(models_.backbone, stepThreads());
    step.seed({kvK->data<float>(), static_cast<std::size_t>(kvK->count())},
              {kvV->data<float>(), static_cast<std::size_t>(kvV->count())}, promptLength);
    // Timing starts after seeding on both routes, so the decode time covers sampling and steps but
    // not the cache copy.
    const Clock::time_point decodeStart = Clock::now();
    generated = generate(floatBuffer(*logitsLast), promptLength, *endId, topK, temperature, seed,
                         [&](std::int64_t token, std::int64_t position) {
                           const std::span<const float> logits = step.run(token, position);
                           return std::vector<float>(logits.begin(), logits.end());
                         });
    result.decodeSeconds = secondsSince(decodeStart);
  } else {
    // A fresh state per synthesis keeps the caches of overlapping calls apart.
    const std::unique_ptr<platform::ModelState> state = models_.decode->makeState();
    seedState(*state, *kvK, *kvV, layout_);

    const Clock::time_point decodeStart = Clock::now();
    // Made once; each step overwrites their single elements.
    MultiArray stepToken({1, 1}, MultiArrayDataType::int32);
    MultiArray stepPosition({1}, MultiArrayDataType::int32);
    const platform::DictionaryFeatureProvider stepInput(
        {{std::string(feature::inputIds), stepToken}, {std::string(feature::position), stepPosition}});
    generated = generate(floatBuffer(*logitsLast), promptLength, *endId, topK, temperature, seed,
                         [&](std::int64_t token, std::int64_t position) {
                           stepToken.data<std::int32_t>()[0] = static_cast<std::int32_t>(token);
                           stepPosition.data<std::int32_t>()[0] = static_cast<std::int32_t>(position);
                           const auto logits =
                               output(models_.decode->prediction(stepInput, *state), feature::logits);
                           if (!logits) throw NeuTtsError::missingOutput("logits");
                           return floatBuffer(*logits);
                         });
    result.decodeSeconds = secondsSince(decodeStart);
  }
  // Includes the end token when one was sampled, so it can be larger than the code count: 50
  // speech tokens and an end token give 51 here and 50 codes.
  result.generatedTokens = static_cast<std::int64_t>(generated.size());

  const std::vector<std::int64_t> codes = NeuTtsPrompt::extractCodes(tokenizer, generated);
  // Reached when the model gave nothing but non-speech tokens, or when the prompt left no room to
  // generate; the codec is then not run.
  if (codes.empty()) throw NeuTtsError::noSpeechGenerated();
  result.codeCount = static_cast<std::int64_t>(codes.size());
  const Clock::time_point codecStart = Clock::now();
  result.samples = decodeCodes(codes);
  result.codecSeconds = secondsSince(codecStart);
  return result;
}

// Samples from the current logits, then feeds the token at the next free cache position to get new
// logits. It ends at the end token or when positions run out. If maxContext were 10 and the prompt
// 6 long, positions 6, 7 and 8 would allow three tokens.
std::vector<std::int64_t> NeuTtsSynthesizer::generate(
    std::vector<float> logits, std::int64_t promptLength, std::int64_t endId, std::int64_t topK,
    float temperature, std::uint64_t seed,
    const std::function<std::vector<float>(std::int64_t, std::int64_t)>& step) {
  SplitMix64 rng{seed};
  std::vector<std::int64_t> generated;
  // The last cache position stays free: a step there would give logits nobody uses.
  for (std::int64_t position = promptLength; position < NeuTtsConstants::maxContext - 1; ++position) {
    // Counts the tokens before this one. If minNewTokens were 3, the end token would be barred
    // from the first three draws and possible from the fourth.
    const bool endAllowed = static_cast<std::int64_t>(generated.size()) >= NeuTtsConstants::minNewTokens;
    const std::int64_t token =
        sampleTopK(logits, topK, temperature, endAllowed ? std::nullopt : std::optional(endId), rng);
    generated.push_back(token);
    // The end token stays in the result but is not fed back, as nothing follows it.
    if (token == endId) break;
    logits = step(token, position);
  }
  return generated;
}

// Keeps the k largest logits in an unsorted array, turns them into softmax weights and draws one
// by its share. The same logits, settings and generator state give the same token, because slot
// order depends only on the scan.
std::int64_t NeuTtsSynthesizer::sampleTopK(std::span<const float> logits, std::int64_t k, float temperature,
                                           std::optional<std::int64_t> excluding, SplitMix64& rng) {
  if (k < 1) throw NeuTtsError::invalidTopK(k);
  const auto count = static_cast<std::int64_t>(logits.size());
  // An excluded id outside the logits removes nothing, so it must not reduce the number of
  // candidates either.
  const bool excludes = excluding && *excluding >= 0 && *excluding < count;
  // More slots than candidates would leave slots that no logit ever fills.
  const std::size_t slots = static_cast<std::size_t>(std::min(k, count - (excludes ? 1 : 0)));
  if (slots == 0) throw NeuTtsError::missingOutput("logits");

  // Minus infinity with index -1 marks an empty slot. Any finite logit beats it, so empty slots
  // fill before real candidates are replaced.
  std::vector<float> values(slots, -std::numeric_limits<float>::infinity());
  std::vector<std::int64_t> indices(slots, -1);
  std::size_t minimum = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    if (excludes && i == *excluding) continue;
    const float value = logits[static_cast<std::size_t>(i)];
    // Written as a negated comparison so that NaN is skipped too. A tie with the smallest kept
    // value leaves the earlier one in place.
    if (!(value > values[minimum])) continue;
    values[minimum] = value;
    indices[minimum] = i;
    // Finds the new smallest slot after each replacement. With 2 slots and logits 1, 3, 2: 1
    // enters slot 0, 3 enters slot 1, then 2 replaces 1, leaving values 2, 3 with indices 2, 1.
    minimum = 0;
    for (std::size_t slot = 1; slot < slots; ++slot)
      if (values[slot] < values[minimum]) minimum = slot;
  }
  // Slot 0 is filled first, since minimum starts there, so if it is empty no logit was accepted:
  // all candidates were NaN or minus infinity.
  if (indices[0] < 0) throw NeuTtsError::missingOutput("logits");

  const float largest = *std::max_element(values.begin(), values.end());
  // The floor avoids division by zero and makes temperature 0 practically greedy: a logit 0.001
  // below the largest gets exp(-1000), which is 0 as a float.
  const float inverse = 1.0F / std::max(temperature, 1e-6F);
  std::vector<float> weights(slots);
  float sum = 0;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    // Subtracting the largest value keeps every exponent at or below 0, so exp cannot overflow and
    // the best candidate weighs 1. Empty slots weigh nothing.
    weights[slot] = indices[slot] < 0 ? 0.0F : std::exp((values[slot] - largest) * inverse);
    sum += weights[slot];
  }
  // Also true when the sum is NaN, as with an infinite logit, where infinity minus infinity spoils
  // the weights. Slot 0 is known to be filled, so it serves as the answer.
  if (!(sum > 0)) return indices[0];
  // Walks the shares until the draw is used up. Values 2 and 3 at temperature 1 have shares of
  // about 0.269 and 0.731; a draw of 0.5 leaves 0.231 after slot 0 and falls below 0 at slot 1.
  float u = rng.nextUniform();
  for (std::size_t slot = 0; slot < slots; ++slot) {
    u -= weights[slot] / sum;
    if (u <= 0 && indices[slot] >= 0) return indices[slot];
  }
  // Rounding can leave u slightly above 0 after the last share; the last filled slot is then
  // taken.
  for (std::size_t slot = slots; slot-- > 0;)
    if (indices[slot] >= 0) return indices[slot];
  return indices[0];
}

// Splits the prefill's two float32 caches into one float16 state per layer. All sizes are checked
// against the layout before copying, because the loops below trust them for pointer arithmetic.
void NeuTtsSynthesizer::seedState(platform::ModelState& state, const MultiArray& kvK, const MultiArray& kvV,
                                  CacheLayout layout) {
  // With 2 layers of 1600 values each cache must hold 3200, and layer 1 starts at offset 1600.
  const std::int64_t expected = layout.layerCount * layout.layerCacheValues;
  for (const MultiArray* cache : {&kvK, &kvV})
    if (cache->dataType() != MultiArrayDataType::float32 || !cache->isContiguous() ||
        cache->count() != expected)
      throw NeuTtsError::missingOutput("logits_last/kv_k/kv_v");
  const std::pair<std::string_view, const MultiArray*> caches[] = {{feature::keyStatePrefix, &kvK},
                                                                   {feature::valueStatePrefix, &kvV}};
  for (std::int64_t layer = 0; layer < layout.layerCount; ++layer) {
    for (const auto& [prefix, cache] : caches) {
      const std::string name = std::string(prefix) + std::to_string(layer);
      const MultiArray target = state.multiArray(name);
      // A state without elements has nothing to seed and is passed over instead of failing the
      // size check.
      if (target.count() == 0) continue;
      if (target.dataType() != MultiArrayDataType::float16 || !target.isContiguous() ||
          target.count() != layout.layerCacheValues)
        throw NeuTtsError::missingOutput("state " + name);
      const float* source = cache->data<float>() + layer * layout.layerCacheValues;
      platform::Float16* destination = target.data<platform::Float16>();
      for (std::int64_t i = 0; i < layout.layerCacheValues; ++i)
        destination[i] = platform::Float16::fromFloat(source[i]);
    }
  }
}

// Gives model output as a dense float vector whichever of the two float types the model returns;
// other types throw with their numeric code.
std::vector<float> NeuTtsSynthesizer::floatBuffer(const MultiArray& array) {
  const MultiArrayDataType type = array.dataType();
  if (type != MultiArrayDataType::float16 && type != MultiArrayDataType::float32)
    throw NeuTtsError::missingOutput("unexpected dataType " + std::to_string(dataTypeCode(type)));
  // Both branches below read count() elements in a row, so an array with strides is first copied.
  const MultiArray dense = array.isContiguous() ? array : array.copy();
  std::vector<float> values(static_cast<std::size_t>(dense.count()));
  if (type == MultiArrayDataType::float32) {
    // The guard keeps memcpy from being called with the null pointer an empty vector may give.
    if (!values.empty()) std::memcpy(values.data(), dense.data<float>(), values.size() * sizeof(float));
  } else {
    const platform::Float16* halves = dense.data<platform::Float16>();
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = halves[i].toFloat();
  }
  return values;
}

// Decodes at most maxCodecCodes codes in a single codec call and leaves later ones out, while the
// result's code count is taken before this cut. The caller has already rejected an empty list, so
// n is at least 1 here.
std::vector<float> NeuTtsSynthesizer::decodeCodes(const std::vector<std::int64_t>& codes) const {
  const std::int64_t n =
      std::min<std::int64_t>(static_cast<std::int64_t>(codes.size()), NeuTtsConstants::maxCodecCodes);
  MultiArray input({1, n}, MultiArrayDataType::int32);
  std::transform(codes.begin(), codes.begin() + n, input.data<std::int32_t>(),
                 [](std::int64_t code) { return static_cast<std::int32_t>(code); });
  const auto audio = output(
      models_.codec->prediction(platform::DictionaryFeatureProvider({{std::string(feature::codes), input}})),
      feature::audio);
  if (!audio) throw NeuTtsError::missingOutput("audio");
  return floatBuffer(*audio);
}

}  // namespace rivulet
