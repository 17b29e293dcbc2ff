/*
 * Turns one stretch of audio and a list of speaker masks into embeddings, one prediction per mask
 * that is active enough. The waveform array is filled once per call, while the mask array is
 * rewritten before each prediction. Short audio and its mask are both repeated to full length, so
 * that the mask keeps pointing at the same speech in every repetition. Masks that are skipped
 * still yield an entry, because callers match embeddings to masks by index.
 */
#include "Rivulet/diarization/online/EmbeddingExtractor.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/ml/ANEMemoryOptimizer.hpp"
#include "Rivulet/ml/ArrayError.hpp"
#include "Rivulet/ml/ZeroCopyFeatureProvider.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"

namespace rivulet {
namespace {

// Repeats the first `filled` values of `values` until all of them are filled, doubling the
// copied run each time.
void repeatToFill(float* values, std::size_t filled, std::size_t total) {
  // With nothing to copy, the run length would stay zero and the loop would never end.
  if (filled == 0) return;
  while (filled < total) {
    // Filling 10 values from 3 copies 3, then 4, going from 3 to 6 to 10. The count never exceeds
    // what is filled, so source and target do not overlap.
    const std::size_t count = std::min(total - filled, filled);
    std::copy_n(values, count, values + filled);
    filled += count;
  }
}

platform::MultiArray zeroed(ANEMemoryOptimizer& optimizer, std::vector<std::int64_t> shape) {
  try {
    return optimizer.createAlignedArray(shape, platform::MultiArrayDataType::float32);
  } catch (const ArrayError&) {
    throw DiarizerError::memoryAllocationFailed();
  }
}

}  // namespace

// The model must not be null, since the methods dereference it without a test.
EmbeddingExtractor::EmbeddingExtractor(std::shared_ptr<platform::Model> embeddingModel)
    : model_(std::move(embeddingModel)), memoryOptimizer_(std::make_unique<ANEMemoryOptimizer>()) {
  AppLogger("EmbeddingExtractor").info("EmbeddingExtractor ready with aligned memory");
}

// Defined here because the header only forward-declares ANEMemoryOptimizer, and unique_ptr needs
// the complete type to delete it.
EmbeddingExtractor::~EmbeddingExtractor() = default;

// Both inputs have to declare -1 for their first dimension; if either is fixed, the caller must
// supply all three rows.
bool EmbeddingExtractor::takesAnyRowCount() const {
  const auto& description = model_->modelDescription();
  const auto* waveform = description.input(SpeakerFeatureNames::waveform);
  const auto* mask = description.input(SpeakerFeatureNames::mask);
  return waveform && mask && !waveform->shape.empty() && !mask->shape.empty() && waveform->shape[0] == -1 &&
         mask->shape[0] == -1;
}

std::vector<std::vector<float>> EmbeddingExtractor::getEmbeddings(
    std::span<const float> audio, const std::vector<std::vector<float>>& masks, float minActivityThreshold) {
  std::vector<std::vector<float>> embeddings;
  if (masks.empty()) return embeddings;
  const std::size_t frames = masks.front().size();
  for (const auto& mask : masks) {
    if (mask.size() != frames)
      throw DiarizerError::processingFailed("speaker masks differ in length (" + std::to_string(mask.size()) +
                                            " and " + std::to_string(frames) + " frames)");
  }
  // Only row 0 is read back. Audio that fits one window leaves rows 1 and 2 silent, so a model
  // that takes any number of rows is spared them: a third of the work, the same embedding.
  const std::int64_t rows =
      audio.size() <= static_cast<std::size_t>(kWindowSamples) && takesAnyRowCount() ? 1 : 3;
  // Both arrays serve all masks of this call. Audio of 160000 samples can use one row, while
  // 160001 samples need three.
  platform::MultiArray waveform = zeroed(*memoryOptimizer_, {rows, kWindowSamples});
  platform::MultiArray maskArray = zeroed(*memoryOptimizer_, {rows, static_cast<std::int64_t>(frames)});

  // Row 0 holds the first 160000 samples, repeated when the audio is shorter; rows 1 and 2
  // whatever follows.
  memoryOptimizer_->optimizedCopy(audio, waveform, 0, false);
  if (!audio.empty() && audio.size() < static_cast<std::size_t>(kWindowSamples))
    repeatToFill(waveform.data<float>(), audio.size(), static_cast<std::size_t>(kWindowSamples));
  // The mask frames that cover real audio, rounded to the nearest frame.
  const std::size_t realFrames =
      std::min(frames, (frames * audio.size() + static_cast<std::size_t>(kWindowSamples) / 2) /
                           static_cast<std::size_t>(kWindowSamples));

  for (const auto& mask : masks) {
    // The sum runs over the whole mask, including frames beyond realFrames that are not copied
    // into the model's input.
    const float activity = std::accumulate(mask.begin(), mask.end(), 0.0f);
    if (activity < minActivityThreshold) {
      embeddings.emplace_back(kEmbeddingSize, 0.0f);
      continue;
    }
    float* row = maskArray.data<float>();
    // Clearing removes the previous speaker's mask and keeps rows 1 and 2 at zero. It also covers
    // empty audio, where realFrames is 0 and nothing is copied or repeated.
    std::fill_n(row, static_cast<std::size_t>(rows) * frames, 0.0f);
    // With 500 frames and 80000 samples, realFrames is 250: mask frames 0 to 249 are copied and
    // then repeated into 250 to 499, just as the audio repeats in its second half.
    std::copy_n(mask.begin(), realFrames, row);
    repeatToFill(row, realFrames, frames);
    const platform::DictionaryFeatureProvider output = model_->prediction(ZeroCopyDiarizerFeatureProvider(
        {{SpeakerFeatureNames::waveform, waveform}, {SpeakerFeatureNames::mask, maskArray}}));
    const auto embedding = output.featureValue(SpeakerFeatureNames::embedding);
    if (!embedding) {
      embeddings.emplace_back(kEmbeddingSize, 0.0f);
      continue;
    }
    // The construction below reads 256 values through a raw pointer, so a shorter output has to be
    // stopped first.
    if (embedding->count() < static_cast<std::int64_t>(kEmbeddingSize))
      throw DiarizerError::processingFailed("the embedding model gave " + std::to_string(embedding->count()) +
                                            " values, fewer than 256");
    // Copying as float32 lets the values be read as floats whatever element type the model
    // returned; the first 256 belong to row 0.
    const platform::MultiArray values = embedding->copy(platform::MultiArrayDataType::float32);
    embeddings.emplace_back(values.data<float>(), values.data<float>() + kEmbeddingSize);
  }
  return embeddings;
}

}  // namespace rivulet
