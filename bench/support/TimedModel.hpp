// A model wrapper for the benchmarks that keeps the seconds each prediction takes.
#pragma once

#include <chrono>
#include <mutex>
#include <numeric>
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

}  // namespace quedra::bench
