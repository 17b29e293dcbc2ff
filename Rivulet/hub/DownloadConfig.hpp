// The tuning values of one model download. A plain value; the fields' initial values are
// the standard settings (`DownloadConfig::defaults()`).
#pragma once

#include <cstdint>

#include "platform/net/TransferSilence.hpp"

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
  // Seconds without a single byte before the progress says nothing arrives
  // (DownloadProgress::serverSilent), and before the attempt ends for a retry.
  double silenceNotice = platform::kSilenceNoticeSeconds;
  double silenceLimit = platform::kSilenceLimitSeconds;

  // 1800 s, 1 MiB per 120 s, 4 files; silence told after 20 s, ending an attempt after 25 s.
  static DownloadConfig defaults() { return DownloadConfig{}; }
};

}  // namespace rivulet
