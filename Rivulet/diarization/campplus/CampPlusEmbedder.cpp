/*
 * Runs audio through two models in turn, a preprocessor that makes features and a network that
 * makes the embedding, then scales the result to unit length. A file is first resampled to a whole
 * buffer and then takes the same path as samples in memory. One mutex covers both predictions, so
 * concurrent calls on an embedder queue up.
 */
#include "Rivulet/diarization/campplus/CampPlusEmbedder.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

// Multiplies the samples before the preprocessor sees them: 0.5 is passed on as 16384.
constexpr float kInputScale = 32768.0f;
constexpr float kSmallestNorm = 1e-9f;

}  // namespace

CampPlusEmbedder::CampPlusEmbedder(CampPlusModels models) : models_(std::move(models)) {}

CampPlusEmbedder CampPlusEmbedder::load(const ProgressHandler& progressHandler, std::stop_token stop) {
  // The move constructor is deleted, so this must return the temporary directly; returning a named
  // local would not compile.
  return CampPlusEmbedder(CampPlusModels::downloadAndLoad(progressHandler, std::move(stop)));
}

std::vector<float> CampPlusEmbedder::embed(const std::filesystem::path& audioFile) {
  // The model embeds the waveform in one call, so the file must be held whole: one longer
  // than AudioConverter::kMaxFileSeconds is refused (AudioConverterError::fileTooLong).
  const std::vector<float> samples = AudioConverter().resampleAudioFile(audioFile);
  // Calls the span overload, which takes the lock itself. Decoding is finished by then, so a long
  // file does not hold up other callers while it is read.
  return embed(samples);
}

std::vector<float> CampPlusEmbedder::embed(std::span<const float> audio) {
  platform::MutexLock lock(operation_);
  const auto n = static_cast<std::int64_t>(audio.size());
  // A separate 1 x n array, so that scaling does not touch the caller's samples.
  platform::MultiArray waveform({1, n}, platform::MultiArrayDataType::float32);
  float* samples = waveform.data<float>();
  for (std::int64_t k = 0; k < n; ++k) samples[k] = audio[static_cast<std::size_t>(k)] * kInputScale;
  const platform::DictionaryFeatureProvider features = models_.preprocessor->prediction(
      platform::DictionaryFeatureProvider({{SpeakerFeatureNames::campPlusWaveform, waveform}}));
  const std::optional<platform::MultiArray> found =
      features.featureValue(SpeakerFeatureNames::campPlusFeatures);
  if (!found) throw ASRError::processingFailed("CAM++ preprocessor produced no `features`");
  const platform::DictionaryFeatureProvider output = models_.model->prediction(
      platform::DictionaryFeatureProvider({{SpeakerFeatureNames::campPlusFeats, *found}}));
  const std::optional<platform::MultiArray> embedding =
      output.featureValue(SpeakerFeatureNames::campPlusEmbedding);
  if (!embedding) throw ASRError::processingFailed("CAM++ produced no `embedding`");
  std::vector<float> values(static_cast<std::size_t>(embedding->count()));
  for (std::int64_t k = 0; k < embedding->count(); ++k)
    values[static_cast<std::size_t>(k)] = static_cast<float>(embedding->value(k));
  // An output without elements is returned as it is, not reported as an error.
  if (values.empty()) return values;
  float squares = 0.0f;
  for (const float value : values) squares += value * value;
  const float norm = std::sqrt(squares);
  // The floor prevents division by zero. A norm of 1e-10 is divided by 1e-9, which leaves a vector
  // of length 0.1 rather than 1.
  const float divisor = norm > kSmallestNorm ? norm : kSmallestNorm;
  for (float& value : values) value /= divisor;
  return values;
}

// Does not normalise: {2, 0} and {3, 0} give 6, so only vectors already of unit length yield a
// cosine.
float CampPlusEmbedder::cosine(std::span<const float> first, std::span<const float> second) {
  float sum = 0.0f;
  for (std::size_t k = 0; k < std::min(first.size(), second.size()); ++k) sum += first[k] * second[k];
  return sum;
}

}  // namespace rivulet
