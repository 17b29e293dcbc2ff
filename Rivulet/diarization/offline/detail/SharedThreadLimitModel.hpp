// A model whose predictions run under the operator thread limit a shared value holds when
// each starts (below 1: none). The offline diarizer's two concurrent stages share one value,
// so that together they stay within the cores other processes leave free. Thread-safe as far
// as the wrapped model is.
#pragma once

#include <atomic>
#include <memory>

#include "platform/ml/Model.hpp"

namespace rivulet::offline_detail {

class SharedThreadLimitModel : public platform::Model {
 public:
  SharedThreadLimitModel(std::shared_ptr<platform::Model> model,
                         std::shared_ptr<const std::atomic<int>> limit)
      : model_(std::move(model)), limit_(std::move(limit)) {}

  const platform::ModelDescription& modelDescription() const override { return model_->modelDescription(); }
  const platform::ModelConfiguration& configuration() const override { return model_->configuration(); }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override;
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input,
                                                 platform::ModelState& state) override;
  std::unique_ptr<platform::ModelState> makeState() override { return model_->makeState(); }

 private:
  std::shared_ptr<platform::Model> model_;
  std::shared_ptr<const std::atomic<int>> limit_;
};

}  // namespace rivulet::offline_detail
