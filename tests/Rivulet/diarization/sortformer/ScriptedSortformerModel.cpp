#include "tests/Rivulet/diarization/sortformer/ScriptedSortformerModel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/models/SortformerConfig.hpp"

namespace rivulet::testing {

SortformerMainModelOutput ScriptedSortformerModel::runMainModel(std::span<const float> chunk, int chunkLength,
                                                                std::span<const float> spkcache,
                                                                int spkcacheLength,
                                                                std::span<const float> fifo, int fifoLength) {
  const int call = calls++;
  if (failOnCall && *failOnCall == call) {
    failOnCall.reset();
    throw SortformerError::inferenceFailed("scripted failure");
  }
  fifoLengths.push_back(fifoLength);
  constexpr int kMels = SortformerConfig::melFeatures;
  constexpr int kSpeakers = SortformerConfig::numSpeakers;
  const int factor = SortformerConfig::subsamplingFactor;
  const int frames = (chunkLength + factor - 1) / factor;
  SortformerMainModelOutput output;
  output.chunkLength = frames;
  output.predictions.assign(static_cast<std::size_t>(spkcacheLength + fifoLength) * kSpeakers, 0.02f);
  for (int j = 0; j < frames; ++j) {
    std::vector<float> bands(kMels, 0.0f);
    const int first = j * factor;
    const int last = std::min(first + factor, chunkLength);
    for (int m = first; m < last; ++m) {
      for (int b = 0; b < kMels; ++b) bands[b] += chunk[static_cast<std::size_t>(m) * kMels + b];
    }
    const auto loudest = std::max_element(bands.begin(), bands.end());
    const float level = *loudest / static_cast<float>(std::max(1, last - first));
    std::vector<float> row(kSpeakers, 0.02f);
    if (level > -5.0f) {
      const bool low = loudest - bands.begin() < 40;
      for (const int slot : low ? lowSlots : highSlots) row[static_cast<std::size_t>(slot)] = 0.9f;
    }
    output.predictions.insert(output.predictions.end(), row.begin(), row.end());
    output.chunkEmbeddings.insert(output.chunkEmbeddings.end(), SortformerConfig::preEncoderDims, level);
  }
  return output;
}

std::vector<float> toneRecording(const std::vector<std::pair<float, float>>& parts) {
  std::vector<float> samples;
  for (const auto& [hz, seconds] : parts) {
    const auto count = static_cast<std::size_t>(seconds * 16000.0f);
    for (std::size_t i = 0; i < count; ++i) {
      samples.push_back(hz == 0 ? 0.0f
                                : 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * hz *
                                                  static_cast<float>(i) / 16000.0f));
    }
  }
  return samples;
}

}  // namespace rivulet::testing
