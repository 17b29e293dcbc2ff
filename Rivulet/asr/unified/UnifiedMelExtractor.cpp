/*
 * Computes the spectrogram of one padded window, normalises each bin over the frames of real
 * audio, and turns the result from frame-major to the bin-major layout the encoder takes. The
 * frame count is fixed at construction, so every result has the same shape whatever the audio
 * length.
 */
#include "Rivulet/asr/unified/UnifiedMelExtractor.hpp"

#include <algorithm>
#include <cmath>

namespace rivulet {
namespace {

AudioMelSpectrogram::Settings settings(std::int64_t nMels) {
  AudioMelSpectrogram::Settings result;  // 16 kHz, 512 / 160 / 400, symmetric window, additive floor
  result.nMels = static_cast<int>(nMels);
  return result;
}

// Each bin to zero mean and unit deviation over the first `valid` frames (frame-major
// values); later frames become 0. Sums run in ascending frame order in float.
void normalizePerFeature(std::vector<float>& values, std::int64_t nMels, std::int64_t frames,
                         std::int64_t valid) {
  // Without this a count of 0 would divide by zero; fewer than 160 real samples end up here.
  if (valid <= 0) {
    std::fill(values.begin(), values.end(), 0.0f);
    return;
  }
  for (std::int64_t bin = 0; bin < nMels; ++bin) {
    float sum = 0;
    for (std::int64_t f = 0; f < valid; ++f) sum += values[f * nMels + bin];
    const float mean = sum / static_cast<float>(valid);
    float squares = 0;
    for (std::int64_t f = 0; f < valid; ++f) {
      const float deviation = values[f * nMels + bin] - mean;
      squares += deviation * deviation;
    }
    // Divides by n - 1; a single frame divides by 1 instead of 0 and has variance 0.
    const float variance = squares / static_cast<float>(valid > 1 ? valid - 1 : 1);
    // The small constant keeps a bin that does not vary from dividing by zero: its values come out
    // at about 0.
    const float deviation = std::sqrt(variance) + 1e-5f;
    for (std::int64_t f = 0; f < valid; ++f)
      values[f * nMels + bin] = (values[f * nMels + bin] - mean) / deviation;
    for (std::int64_t f = valid; f < frames; ++f) values[f * nMels + bin] = 0;
  }
}

}  // namespace

// 240000 samples at a hop of 160 give 1501 frames, the extra one from centred framing.
UnifiedMelExtractor::UnifiedMelExtractor(std::int64_t nMels, std::int64_t windowSamples)
    : mel_(std::make_unique<AudioMelSpectrogram>(settings(nMels))),
      nMels_(nMels),
      windowSamples_(windowSamples),
      totalFrames_(windowSamples / kHopLength + 1) {}

UnifiedMelExtractor::Features UnifiedMelExtractor::features(std::span<const float> window,
                                                            std::int64_t validCount) {
  AudioMelSpectrogram::FlatResult flat = mel_->computeFlatTransposed(
      window, 0, AudioMelSpectrogram::PaddingMode::center, static_cast<int>(totalFrames_));
  std::vector<float>& values = flat.mel;
  // Brings the buffer to the exact size that the loops below index.
  values.resize(static_cast<std::size_t>(totalFrames_ * nMels_), 0.0f);
  // 239360 real samples give 1496 valid frames of the 1501.
  const std::int64_t validFrames = std::clamp<std::int64_t>(validCount / kHopLength, 0, totalFrames_);
  normalizePerFeature(values, nMels_, totalFrames_, validFrames);

  Features result{platform::MultiArray({1, nMels_, totalFrames_}, platform::MultiArrayDataType::float32),
                  platform::MultiArray({1}, platform::MultiArrayDataType::int32)};
  float* mel = result.mel.data<float>();
  for (std::int64_t f = 0; f < totalFrames_; ++f)
    for (std::int64_t bin = 0; bin < nMels_; ++bin) mel[bin * totalFrames_ + f] = values[f * nMels_ + bin];
  result.length.setValue(0, static_cast<double>(validFrames));
  return result;
}

}  // namespace rivulet
