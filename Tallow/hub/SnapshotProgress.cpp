/*
 * Clamps the current file's share and rolls it into the finished count.
 */
#include "Tallow/hub/SnapshotProgress.hpp"

#include <cmath>

namespace tallow {

void SnapshotProgress::setFileFraction(double fraction) {
  if (!std::isfinite(fraction) || fraction < 0) {
    currentFileUnits_ = 0;
  } else if (fraction > 1) {
    currentFileUnits_ = 100;
  } else {
    currentFileUnits_ = static_cast<std::int64_t>(fraction * 100);
  }
}

void SnapshotProgress::finishFile() {
  ++filesCompleted_;
  // Without this reset the finished file would be counted twice.
  currentFileUnits_ = 0;
}

}  // namespace tallow
