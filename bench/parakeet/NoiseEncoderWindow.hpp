// One full 15 s window of noise, run through a set's preprocessor: the encoder's input for
// the benchmarks that time the encoder alone.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrWindowFeatures.hpp"
#include "platform/ml/Model.hpp"

namespace quedra::bench {

struct NoiseEncoderWindow {
  std::shared_ptr<platform::Model> encoder;
  platform::DictionaryFeatureProvider input;
};

// Loads the set's preprocessor and encoder at `threads` threads per call.
inline NoiseEncoderWindow noiseEncoderWindow(const std::filesystem::path& folder, int threads) {
  platform::ModelConfiguration configuration = rivulet::AsrModels::defaultConfiguration();
  configuration.threadCount = threads;
  const auto preprocessor = platform::Model::load(folder / "Preprocessor.mlmodelc", configuration);
  auto encoder = platform::Model::load(folder / "Encoder.mlmodelc", configuration);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> window(rivulet::ASRConstants::maxModelSamples);
  for (float& sample : window) sample = noise(random);
  const platform::DictionaryFeatureProvider input =
      rivulet::AsrWindowFeatures::preparePreprocessorInput(window, std::nullopt);
  const platform::DictionaryFeatureProvider features = preprocessor->prediction(input);
  platform::DictionaryFeatureProvider encoderInput =
      rivulet::AsrWindowFeatures::prepareEncoderInput(*encoder, features, input);
  return {std::move(encoder), std::move(encoderInput)};
}

}  // namespace quedra::bench
