/*
 * Reads the shared limit once per prediction and holds it in a scoped object while the wrapped
 * model runs, so a change made meanwhile applies from the next prediction.
 */
#include "Rivulet/diarization/offline/detail/SharedThreadLimitModel.hpp"

#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet::offline_detail {

platform::DictionaryFeatureProvider SharedThreadLimitModel::prediction(
    const platform::FeatureProvider& input) {
  const platform::ModelCallThreadLimit limit(limit_->load());
  return model_->prediction(input);
}

platform::DictionaryFeatureProvider SharedThreadLimitModel::prediction(const platform::FeatureProvider& input,
                                                                       platform::ModelState& state) {
  const platform::ModelCallThreadLimit limit(limit_->load());
  return model_->prediction(input, state);
}

}  // namespace rivulet::offline_detail
