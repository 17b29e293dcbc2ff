// A progress counter shared by a transcription and whoever watches it: a total and a
// completed count of units (samples for a transcription). Thread-safe: several tasks may
// update one counter at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace susurra {

class Progress {
 public:
  std::int64_t totalUnitCount() const { return total_.load(); }
  void setTotalUnitCount(std::int64_t value) { total_.store(value); }
  std::int64_t completedUnitCount() const { return completed_.load(); }
  void setCompletedUnitCount(std::int64_t value) { completed_.store(value); }
  // Adds `delta` to the completed count in one step.
  void addCompletedUnits(std::int64_t delta) { completed_.fetch_add(delta); }

  // completed / total, or 0 while the total is 0.
  double fractionCompleted() const {
    const auto total = totalUnitCount();
    return total > 0 ? static_cast<double>(completedUnitCount()) / static_cast<double>(total) : 0.0;
  }

 private:
  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> completed_{0};
};

}  // namespace susurra
