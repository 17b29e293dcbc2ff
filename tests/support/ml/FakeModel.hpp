// A model whose predictions a test scripts with a function, for logic that drives models
// (decoders, streaming loops) without TorchScript. Counts its predictions; thread-safe as
// far as the answering function is.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "platform/ml/Model.hpp"

namespace testing_support {

// State of a FakeModel: the described states as zeroed arrays the answer may change.
class FakeModelState : public platform::ModelState {
 public:
  explicit FakeModelState(const std::vector<platform::FeatureDescription>& states);
  std::vector<std::string> stateNames() const override;
  // Throws platform::ModelError(invalidInput) for an unknown name.
  platform::MultiArray multiArray(const std::string& name) const override;

 private:
  std::map<std::string, platform::MultiArray> arrays_;
};

class FakeModel : public platform::Model {
 public:
  // `state` is null for a stateless prediction.
  using Answer = std::function<platform::FeatureDictionary(const platform::FeatureProvider& input,
                                                           FakeModelState* state)>;

  FakeModel(platform::ModelDescription description, Answer answer,
            platform::ModelConfiguration configuration = {});

  const platform::ModelDescription& modelDescription() const override { return description_; }
  const platform::ModelConfiguration& configuration() const override { return configuration_; }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override;
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input,
                                                 platform::ModelState& state) override;
  std::unique_ptr<platform::ModelState> makeState() override;

  int predictionCount() const { return predictions_; }

 private:
  platform::ModelDescription description_;
  Answer answer_;
  platform::ModelConfiguration configuration_;
  std::atomic<int> predictions_{0};
};

}  // namespace testing_support
