// Scripted StyleTTS2 stage models for the store and synthesizer tests: a models root whose
// "styletts2" folder holds empty model folders, and a loader that answers each file with a
// fake of that stage. The fakes record the inputs they were given and shape their outputs
// from them; a test changes a stage's answer or description through `stages`.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Rivulet/tts/styletts2/StyleTTS2ModelStore.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/ModelDescription.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet::testing {

class ScriptedStyleTTS2 {
 public:
  struct Stage {
    platform::ModelDescription description;
    std::function<platform::FeatureDictionary(const platform::FeatureProvider&)> answer;
  };
  struct Call {
    std::string file;
    platform::FeatureDictionary inputs;
  };

  ScriptedStyleTTS2();

  const std::filesystem::path& root() const { return folder_.path(); }
  StyleTTS2ModelStore::Loader loader();
  // The calls of every stage in order, and the compute units each file was loaded with.
  std::vector<Call> calls() const;
  std::vector<Call> callsOf(const std::string& file) const;
  std::map<std::string, platform::ComputeUnits> loads() const;

  // By file name. Defaults: durations from `durations` (or 1 frame a token), an upsampler
  // that gives 300 samples a frame.
  std::map<std::string, Stage> stages;
  std::vector<int> durations;
  int waveformSamples = -1;  // -1: 300 a frame

 private:
  testing_support::TemporaryDirectory folder_;
  mutable std::mutex lock_;
  std::vector<Call> calls_;
  std::map<std::string, platform::ComputeUnits> loads_;
};

}  // namespace rivulet::testing
