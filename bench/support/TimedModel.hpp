// A model wrapper for the benchmarks that keeps the seconds each prediction takes, and a set
// of them whose seconds add up into one total.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <utility>
#include <vector>

#include "platform/ml/Model.hpp"
#include "tests/support/ml/ForwardingModel.hpp"

namespace quedra::bench {

// Passes predictions through to a model, keeping each one's seconds (calls may come from
// several threads).
class TimedModel : public testing_support::ForwardingModel {
 public:
  using ForwardingModel::ForwardingModel;
  using ForwardingModel::prediction;
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    const auto start = std::chrono::steady_clock::now();
    auto output = ForwardingModel::prediction(input);
    const std::lock_guard lock(mutex_);
    times_.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return output;
  }
  std::vector<double> times() const {
    const std::lock_guard lock(mutex_);
    return times_;
  }
  double total() const {
    const auto all = times();
    return std::accumulate(all.begin(), all.end(), 0.0);
  }
  int count() const { return static_cast<int>(times().size()); }
  // The total so far, the times then forgotten.
  double takeTotal() {
    const double seconds = total();
    reset();
    return seconds;
  }
  void reset() {
    const std::lock_guard lock(mutex_);
    times_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<double> times_;
};

// The models of a pipeline, each wrapped as it is loaded, their seconds counted together.
class TimedModels {
 public:
  std::shared_ptr<TimedModel> wrap(std::shared_ptr<platform::Model> inner) {
    auto timed = std::make_shared<TimedModel>(std::move(inner));
    const std::lock_guard lock(mutex_);
    models_.push_back(timed);
    return timed;
  }
  // All the models' seconds since they were wrapped or last reset.
  double total() const {
    const std::lock_guard lock(mutex_);
    double seconds = 0;
    for (const auto& model : models_) seconds += model->total();
    return seconds;
  }
  void reset() {
    const std::lock_guard lock(mutex_);
    for (const auto& model : models_) model->reset();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<TimedModel>> models_;
};

}  // namespace quedra::bench
