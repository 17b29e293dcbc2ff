/*
 * Runs one synthesis from start to end: check and level the prompt, take its mel frames, derive
 * the output length, then run the encoder, the decoder steps and the vocoder. The length and
 * bucket limits are checked before the first model runs, so oversized input fails early. Prompt
 * and generated frames share one sequence with the prompt first; the decoder sees both, the
 * vocoder only the generated part. The fixed-size model inputs are padded, and masks mark the
 * unused slots with 1.
 */
#include "Rivulet/tts/luxtts/LuxTtsSynthesizer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/luxtts/LuxTtsConstants.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsMelExtractor.hpp"
#include "Rivulet/tts/luxtts/LuxTtsModelStore.hpp"
#include "Rivulet/tts/luxtts/LuxTtsSolver.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

using namespace LuxTtsConstants;
using platform::MultiArray;
using platform::MultiArrayDataType;
namespace feature = platform::contract::luxtts::features;

std::string name(std::string_view value) { return std::string(value); }

const AppLogger& luxTtsSynthesizerLogger() { return AppLogger::shared("LuxTtsSynthesizer"); }

// Gives the shortest text that reads back as the same float, adding ".0" to whole numbers: 2
// becomes "2.0". Searching for 'e' and 'n' leaves "1e+20", "inf" and "nan" unchanged.
std::string shortest(float value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// Rethrows a model's exception as inferenceFailed with the stage name, so callers see one error
// type and know which model failed.
platform::DictionaryFeatureProvider predict(const std::string& stage, platform::Model& model,
                                            platform::FeatureDictionary inputs) {
  try {
    return model.prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
  } catch (const std::exception& error) {
    throw LuxTtsError::inferenceFailed(stage, error.what());
  }
}

std::string bracketed(const std::vector<std::int64_t>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + std::to_string(values[i]);
  return text + "]";
}

// The first rowCount rows of rowLength values, read through the array's strides.
std::vector<float> copyRows(const MultiArray& array, std::int64_t rowCount, std::int64_t rowLength,
                            const std::string& stage) {
  const auto& shape = array.shape();
  const auto& strides = array.strides();
  const std::size_t rank = shape.size();
  // Values within a row must be adjacent because rows are copied whole, but rows may lie further
  // apart: with a row stride of 128, row 2 starts at 256. Larger shapes are accepted, and leading
  // axes are read at index 0.
  if (array.dataType() != MultiArrayDataType::float32 || rank < 2 || strides[rank - 1] != 1 ||
      shape[rank - 1] < rowLength || shape[rank - 2] < rowCount)
    throw LuxTtsError::inferenceFailed(
        stage, "unexpected output layout: shape " + bracketed(shape) + " strides " + bracketed(strides) +
                   " dtype " + std::to_string(static_cast<int>(array.dataType())) + " for " +
                   std::to_string(rowCount) + "\u00D7" + std::to_string(rowLength) + " read");
  std::vector<float> rows(static_cast<std::size_t>(rowCount * rowLength));
  const float* data = array.data<float>();
  for (std::int64_t r = 0; r < rowCount; ++r)
    std::copy_n(data + r * strides[rank - 2], rowLength, rows.begin() + r * rowLength);
  return rows;
}

MultiArray output(const platform::DictionaryFeatureProvider& outputs, const std::string& name,
                  const std::string& stage, const std::string& missing) {
  std::optional<MultiArray> value = outputs.featureValue(name);
  if (!value) throw LuxTtsError::inferenceFailed(stage, missing);
  return *value;
}

}  // namespace

LuxTtsSynthesisResult LuxTtsSynthesizer::synthesize(const std::vector<std::int64_t>& promptTokenIds,
                                                    const std::vector<std::int64_t>& textTokenIds,
                                                    std::vector<float> audio, float speed,
                                                    std::uint64_t seed) const {
  if (promptTokenIds.empty()) throw LuxTtsError::tokenizerFailed("prompt produced no tokens");
  if (textTokenIds.empty()) throw LuxTtsError::tokenizerFailed("text produced no tokens");
  if (audio.empty()) throw LuxTtsError::invalidPromptAudio("no samples");
  // Written as a negation so that NaN, which fails every comparison, is rejected too.
  if (!(speed > 0)) throw LuxTtsError::invalidPromptAudio("speed must be > 0 (got " + shortest(speed) + ")");

  // The prompt is cut before its loudness is measured, so the dropped tail affects neither the
  // gain nor the frame count.
  const auto maxPrompt = static_cast<std::size_t>(maxPromptSeconds * melSampleRate);
  if (audio.size() > maxPrompt) audio.resize(maxPrompt);
  double squares = 0;
  for (float s : audio) squares += static_cast<double>(s) * s;
  const auto meanSquare = static_cast<float>(squares / static_cast<double>(audio.size()));
  if (!(meanSquare > 0)) throw LuxTtsError::invalidPromptAudio("prompt audio is silent");
  const float rms = std::sqrt(meanSquare);
  // Only a prompt below the target is raised; louder ones pass unchanged. The gain is undone on
  // the output, so speech matches the prompt's level: at rms 0.05 and a target of 0.1, the prompt
  // is doubled and the result halved.
  const bool quiet = rms < targetRms;
  if (quiet)
    for (float& s : audio) s *= targetRms / rms;

  const std::vector<std::vector<float>> mel = LuxTtsMelExtractor().extract(audio);
  const auto promptFrames = static_cast<std::int64_t>(mel.size());
  if (promptFrames == 0) throw LuxTtsError::invalidPromptAudio("prompt too short for one mel frame");

  std::vector<std::int64_t> tokens = promptTokenIds;
  tokens.insert(tokens.end(), textTokenIds.begin(), textTokenIds.end());
  const auto tokenCount = static_cast<std::int64_t>(tokens.size());
  // One encoder slot stays free for padding, so at most maxTokens - 1 real tokens fit.
  if (tokenCount > maxTokens - 1)
    throw LuxTtsError::inputTooLong("prompt + text tokens " + std::to_string(tokenCount) + " + pad slot > " +
                                    std::to_string(maxTokens));
  // The encoder takes 32-bit ids; without this check the cast below could silently turn a large id
  // into another token.
  for (std::int64_t id : tokens)
    if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
      throw LuxTtsError::inputTooLong("token id " + std::to_string(id) + " does not fit 32 bits");

  const std::int64_t generated =
      LuxTtsSolver::generatedFrames(promptFrames, static_cast<std::int64_t>(promptTokenIds.size()),
                                    static_cast<std::int64_t>(textTokenIds.size()), speed);
  if (generated < 0 || promptFrames + generated > maxFrames)
    throw LuxTtsError::inputTooLong(
        "features length " +
        (generated < 0 ? std::string("beyond counting") : std::to_string(promptFrames + generated)) + " > " +
        std::to_string(maxFrames) + " frames " + "(shorter text or shorter prompt required)");
  const std::int64_t features = promptFrames + generated;
  // The output holds (generated - 1) hops, so a single frame would yield no samples at all.
  if (generated < 2)
    throw LuxTtsError::tokenizerFailed("estimated only " + std::to_string(generated) +
                                       " generated frames \u2014 text too short");
  // The first bucket that fits wins, so vocoderBuckets must be in ascending order. With 282 and
  // 555, 300 frames take 555.
  int bucket = 0;
  for (int candidate : vocoderBuckets)
    if (bucket == 0 && generated <= candidate) bucket = candidate;
  if (bucket == 0)
    throw LuxTtsError::inputTooLong("generated frames " + std::to_string(generated) +
                                    " exceed the largest vocoder bucket (" +
                                    std::to_string(vocoderBuckets.back()) + ")");

  // Text encoder: the ids, zeros after them, and the mask of the unused slots.
  MultiArray ids({1, maxTokens}, MultiArrayDataType::int32);
  MultiArray tokenMask({1, maxTokens}, MultiArrayDataType::float32);
  ids.fill(0);
  tokenMask.fill(1);
  // Stops before the pad slot, which keeps id 0 and mask 1.
  for (std::int64_t i = 0; i < tokenCount; ++i) {
    ids.data<std::int32_t>()[i] = static_cast<std::int32_t>(tokens[static_cast<std::size_t>(i)]);
    tokenMask.data<float>()[i] = 0;
  }
  const auto encoder = store_->textEncoder();
  const auto encoded =
      predict("TextEncoder", *encoder, {{name(feature::tokens), ids}, {name(feature::tokenMask), tokenMask}});
  // The row after the last token embeds the pad slot.
  const std::vector<float> embeddings =
      copyRows(output(encoded, name(feature::tokenEmbeddings), "TextEncoder", "no token_embeds"),
               tokenCount + 1, featDim, "TextEncoder");

  // Spreads prompt and text tokens evenly over all frames. Leftover frames get index tokenCount,
  // which is why one more embedding row than there are tokens was read.
  const std::vector<std::int64_t> frameTokens = LuxTtsSolver::tokensIndex(tokenCount, features);
  MultiArray textCondition({1, maxFrames, featDim}, MultiArrayDataType::float32);
  MultiArray speechCondition({1, maxFrames, featDim}, MultiArrayDataType::float32);
  MultiArray frameMask({1, maxFrames}, MultiArrayDataType::float32);
  textCondition.fill(0);
  speechCondition.fill(0);
  frameMask.fill(1);
  for (std::int64_t f = 0; f < features; ++f) {
    std::copy_n(embeddings.begin() + frameTokens[static_cast<std::size_t>(f)] * featDim, featDim,
                textCondition.data<float>() + f * featDim);
    frameMask.data<float>()[f] = 0;
  }
  // Only the prompt's frames carry speech features; generated frames stay zero here for the
  // decoder to fill in. The featScale factor is divided out again before the vocoder.
  for (std::int64_t f = 0; f < promptFrames; ++f)
    for (int c = 0; c < featDim; ++c)
      speechCondition.data<float>()[f * featDim + c] =
          mel[static_cast<std::size_t>(f)][static_cast<std::size_t>(c)] * featScale;

  // Noise covers prompt and generated frames alike, but not the padding, which stays zero in x.
  std::vector<float> state = LuxTtsSolver::normalNoise(seed, static_cast<std::size_t>(features * featDim));
  MultiArray guidance({1}, MultiArrayDataType::float32);
  guidance.fill(guidanceScale);
  const std::vector<double> grid = LuxTtsSolver::timeSteps(numSteps, tShift);
  // Fetched once, so every step uses the same model even if the store is unloaded meanwhile.
  const auto decoder = store_->fmDecoder();
  MultiArray x({1, maxFrames, featDim}, MultiArrayDataType::float32);
  x.fill(0);
  for (int k = 0; k < numSteps; ++k) {
    const auto tCur = static_cast<float>(grid[static_cast<std::size_t>(k)]);
    const auto tNext = static_cast<float>(grid[static_cast<std::size_t>(k + 1)]);
    MultiArray t({1}, MultiArrayDataType::float32);
    t.fill(tCur);
    // x is reused and overwritten at each step, so the model is handed a copy of it below.
    std::copy(state.begin(), state.end(), x.data<float>());
    const std::string stage = "FmDecoder step " + std::to_string(k);
    const auto outputs = predict(stage, *decoder,
                                 {{name(feature::time), t},
                                  {name(feature::x), x.copy()},
                                  {name(feature::textCondition), textCondition},
                                  {name(feature::speechCondition), speechCondition},
                                  {name(feature::guidanceScale), guidance},
                                  {name(feature::frameMask), frameMask}});
    // Only the rows of real frames are read; whatever the decoder returns for the padding is
    // ignored.
    const std::vector<float> v =
        copyRows(output(outputs, name(feature::velocity), stage, "no v output"), features, featDim, stage);
    const bool last = k == numSteps - 1;
    // Works in place: x1 and x0 are both computed from the old value before it is replaced. The
    // last step takes x1 directly, the estimate at time 1.
    for (std::size_t i = 0; i < state.size(); ++i) {
      const float x1 = state[i] + (1.0F - tCur) * v[i];
      const float x0 = state[i] - tCur * v[i];
      state[i] = last ? x1 : (1.0F - tNext) * x0 + tNext * x1;
    }
  }

  // The generated frames back to log-mel, channel-major; the rest of the bucket is silence.
  MultiArray vocoderMel({1, featDim, bucket}, MultiArrayDataType::float32);
  vocoderMel.fill(static_cast<double>(std::log(logMelFloor)));
  // Transposes from frame-major to channel-major and skips the prompt. In the 282 bucket, channel
  // 2 of new frame 5 lands at 2 x 282 + 5 = 569.
  for (int c = 0; c < featDim; ++c)
    for (std::int64_t j = 0; j < generated; ++j)
      vocoderMel.data<float>()[c * bucket + j] =
          state[static_cast<std::size_t>((promptFrames + j) * featDim + c)] / featScale;
  const std::string vocoderStage = "Vocoder" + std::to_string(bucket);
  // The first use of a bucket loads its vocoder here, so that call takes longer and can fail on
  // loading.
  const auto vocoder = store_->vocoder(bucket);
  const MultiArray audioOut = output(predict(vocoderStage, *vocoder, {{"mel", vocoderMel}}), "audio",
                                     vocoderStage, "no audio output");
  const std::int64_t length = audioOut.shape().empty() ? audioOut.count() : audioOut.shape().back();
  // Cuts off the audio of the bucket's silent padding. n frames span n - 1 hops, and the model's
  // actual length caps the count.
  const std::int64_t keep = std::min(length, (generated - 1) * hop48k);
  const MultiArray dense = audioOut.copy(MultiArrayDataType::float32);
  std::vector<float> samples(dense.data<float>(), dense.data<float>() + std::max<std::int64_t>(keep, 0));
  // Clamping comes before the gain is undone, so the limit applies at the vocoder's own level and
  // a quiet result peaks at rms / targetRms.
  for (float& s : samples) {
    s = std::clamp(s, -1.0F, 1.0F);
    if (quiet) s *= rms / targetRms;
  }
  luxTtsSynthesizerLogger().info("LuxTTS synth: prompt " + std::to_string(promptFrames) +
                                 " frames, generated " + std::to_string(generated) + " frames (bucket " +
                                 std::to_string(bucket) + "), " + std::to_string(samples.size()) +
                                 " samples @48kHz");
  // Filled by position, so the order must match the fields of LuxTtsSynthesisResult.
  return {std::move(samples), outputSampleRate, promptFrames, generated, features};
}

}  // namespace rivulet
