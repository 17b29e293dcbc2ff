// A LuxTTS repository folder whose compiled models exist as files only; the store's loader
// answers them with scripted models and records what the decoder and the vocoder were given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Rivulet/tts/luxtts/LuxTtsModelStore.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/MultiArray.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/ScriptedModelLoads.hpp"

namespace rivulet::luxtts_testing {

class ScriptedLuxTts : public testing_support::ScriptedModelLoads {
 public:
  ScriptedLuxTts();

  LuxTtsModelStore::ModelLoader loader();
  std::shared_ptr<LuxTtsModelStore> store(std::string variant = "gpu");
  // The text encoder's embeddings of 0.5, a decoder velocity of zero (the state stays the
  // seeded noise) and a vocoder's output of `outputLevel` a sample.
  platform::FeatureDictionary answer(const std::string& name, const platform::FeatureProvider& input);

  testing_support::TemporaryDirectory cacheBase;
  std::vector<double> times;
  double guidance = 0;
  double outputLevel = 0.4;
  platform::MultiArray frameMask, vocoderMel;
};

}  // namespace rivulet::luxtts_testing
