// The tuning values of one model download. A plain value; the fields' initial values are
// the standard settings (`DownloadConfig::defaults()`).
#pragma once

#include <cstdint>

namespace rivulet {

struct DownloadConfig {
  // Time-out of each file request, in seconds.
  double timeout = 1800.0;
  // Fewer bytes than this in one stall window means the transfer is stalled.
  std::int64_t minStallBytes = 1'048'576;
  // Length of one stall-detection window, in seconds.
  double stallWindow = 120.0;
  // Most files transferred at once by a sub-directory download; below 1 counts as 1.
  int maxConcurrentFiles = 4;

  // 1800 s, 1 MiB per 120 s, 4 files.
  static DownloadConfig defaults() { return DownloadConfig{}; }
};

}  // namespace rivulet
