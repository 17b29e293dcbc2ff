// A model that hands every call to another: the base of test probes that watch, count or hold
// some of a model's calls and pass the rest on as they are.
#pragma once

#include <memory>
#include <utility>

#include "platform/ml/Model.hpp"

namespace testing_support {

class ForwardingModel : public platform::Model {
 public:
  explicit ForwardingModel(std::shared_ptr<platform::Model> inner) : inner_(std::move(inner)) {}

  const platform::ModelDescription& modelDescription() const override { return inner_->modelDescription(); }
  const platform::ModelConfiguration& configuration() const override { return inner_->configuration(); }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    return inner_->prediction(input);
  }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input,
                                                 platform::ModelState& state) override {
    return inner_->prediction(input, state);
  }
  std::unique_ptr<platform::ModelState> makeState() override { return inner_->makeState(); }

 private:
  std::shared_ptr<platform::Model> inner_;
};

}  // namespace testing_support
