// The overall progress of one snapshot: every file weighs one unit, the file in flight
// counts its hundredths, and the last reported speed is kept. Thread-compatible; the
// snapshot hands its callback a const reference on the downloading thread.
#pragma once

#include <cstdint>
#include <optional>

namespace tallow {

class SnapshotProgress {
 public:
  explicit SnapshotProgress(std::int64_t totalUnitCount) : total_(totalUnitCount) {}

  std::int64_t totalUnitCount() const { return total_; }
  // Files finished plus the current file's hundredths.
  double completedUnits() const { return static_cast<double>(filesCompleted_) + currentFileUnits_ / 100.0; }
  double fractionCompleted() const { return total_ > 0 ? completedUnits() / static_cast<double>(total_) : 0; }
  std::optional<double> throughput() const { return throughput_; }
  // Nothing has arrived for the current file for a while (platform::kNothingArrivesText);
  // the download goes on trying. Cleared by the next report of bytes.
  bool serverSilent() const { return serverSilent_; }
  void setServerSilent(bool silent) { serverSilent_ = silent; }

  void startFile() { currentFileUnits_ = 0; }
  // Fraction 0 ... 1; anything not finite or outside counts as 0 or 100 hundredths.
  void setFileFraction(double fraction);
  void finishFile();
  void setThroughput(double bytesPerSecond) { throughput_ = bytesPerSecond; }

 private:
  std::int64_t total_;
  std::int64_t filesCompleted_ = 0;
  std::int64_t currentFileUnits_ = 0;
  std::optional<double> throughput_;
  bool serverSilent_ = false;
};

}  // namespace tallow
