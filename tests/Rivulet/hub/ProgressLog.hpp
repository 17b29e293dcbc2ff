// Records the progress reports of one hub operation, from any thread, for the hub tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet::testing {

struct ProgressLog {
  ProgressHandler handler() {
    return [this](const DownloadProgress& progress) {
      platform::MutexLock lock(mutex);
      reports.push_back(progress);
    };
  }
  void expectNeverDecreasing() const {
    for (std::size_t i = 1; i < reports.size(); ++i)
      ASSERT_LE(reports[i - 1].fractionCompleted, reports[i].fractionCompleted) << "report " << i;
  }
  platform::Mutex mutex;
  std::vector<DownloadProgress> reports;
};

}  // namespace rivulet::testing
