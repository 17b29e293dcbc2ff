/*
 * Checks the arithmetic that turns byte counts and file completions into reported fractions. Each
 * test passes a Recorder's handler to the object under test, feeds it counts by hand and compares
 * the reports that come out. ConcurrentProgress is also driven from several threads, because its
 * reports have to stay in order when files finish in parallel.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Rivulet/hub/ConcurrentProgress.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/hub/ProgressReporter.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {
namespace {

// The handler captures this, so a Recorder has to outlive the callbacks made from it. The lock
// covers appending only; tests read reports without it, once the threads are joined.
struct Recorder {
  ProgressHandler handler() {
    return [this](const DownloadProgress& progress) {
      platform::MutexLock lock(mutex);
      reports.push_back(progress);
    };
  }
  platform::Mutex mutex;
  std::vector<DownloadProgress> reports;
};

TEST(ProgressAccountingTest, ConcurrentProgressNeverGoesDown) {
  Recorder recorder;
  // The total is 400 bytes in 2 files. File 1 at 50 live bytes gives 50/400 = 0.125; completing
  // file 0 with 100 bytes gives 150/400 = 0.375.
  ConcurrentProgress progress(ProgressReporter{recorder.handler(), 1.0}, 400, 2);
  const auto second = progress.liveBytesCallback(1);
  second(50, 300);
  EXPECT_EQ(recorder.reports.back(), (DownloadProgress{0.125, DownloadPhase::downloading(0, 2)}));
  EXPECT_EQ(progress.fileCompleted(0, 100), 1);
  EXPECT_EQ(recorder.reports.back(), (DownloadProgress{0.375, DownloadPhase::downloading(1, 2)}));
  second(10, 300);  // the second file started over: 0.275 is computed, 0.375 reported
  EXPECT_EQ(recorder.reports.back(), (DownloadProgress{0.375, DownloadPhase::downloading(1, 2)}));
  // Completion replaces the file's live count with its full size: 100 + 300 = 400 bytes, hence
  // exactly 1.0.
  EXPECT_EQ(progress.fileCompleted(1, 300), 2);
  EXPECT_EQ(recorder.reports.back().fractionCompleted, 1.0);
}

TEST(ProgressAccountingTest, WithoutSizesOnlyCompletionsMoveTheFraction) {
  Recorder recorder;
  // A total of 0 means that sizes are unknown. Live bytes then report nothing and the file count
  // takes over: 1 of 4 gives 0.25.
  ConcurrentProgress progress(ProgressReporter{recorder.handler(), 1.0}, 0, 4);
  progress.liveBytesCallback(0)(1000, -1);
  EXPECT_TRUE(recorder.reports.empty());
  progress.fileCompleted(2, -1);
  EXPECT_EQ(recorder.reports.back().fractionCompleted, 0.25);

  // Without a handler the byte callback is empty, so it has to be tested before it is called, yet
  // completions are still counted and returned.
  ConcurrentProgress silent(ProgressReporter{nullptr, 1.0}, 100, 2);
  EXPECT_FALSE(silent.liveBytesCallback(0));
  EXPECT_EQ(silent.fileCompleted(0, 50), 1);
  EXPECT_EQ(silent.fileCompleted(1, 50), 2);
}

TEST(ProgressAccountingTest, ConcurrentReportsArriveInIncreasingOrder) {
  Recorder recorder;
  constexpr int kFiles = 8;
  ConcurrentProgress progress(ProgressReporter{recorder.handler(), 1.0}, kFiles * 1000, kFiles);
  std::vector<std::thread> threads;
  for (int file = 0; file < kFiles; ++file) {
    // The file index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, file] {
      const auto callback = progress.liveBytesCallback(file);
      for (int bytes = 100; bytes <= 1000; bytes += 100) callback(bytes, 1000);
      progress.fileCompleted(file, 1000);
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 1; i < recorder.reports.size(); ++i)
    ASSERT_LE(recorder.reports[i - 1].fractionCompleted, recorder.reports[i].fractionCompleted);
  // Whichever thread finishes last, the closing report has to carry the full fraction and 8 of 8
  // files.
  EXPECT_EQ(recorder.reports.back(), (DownloadProgress{1.0, DownloadPhase::downloading(kFiles, kFiles)}));
}

TEST(ProgressAccountingTest, ReporterScalesByTheDownloadPhaseWeight) {
  Recorder recorder;
  const ProgressReporter reporter{recorder.handler(), 0.5};
  // 100 bytes were done before this file, so 300 more reach 400/400, and the weight 0.5 scales
  // that to 0.5. The cap applies to the ratio, so 900 bytes end at 0.5 too.
  const auto callback = reporter.liveBytesCallback(100, 400, 1, 2);
  callback(300, 300);
  EXPECT_EQ(recorder.reports.back(), (DownloadProgress{0.5, DownloadPhase::downloading(1, 2)}));
  callback(900, 300);  // more than listed: capped
  EXPECT_EQ(recorder.reports.back().fractionCompleted, 0.5);
  reporter.liveBytesCallback(0, 0, 0, 2)(50, -1);
  EXPECT_EQ(recorder.reports.size(), 2u) << "no byte reports without sizes";
  EXPECT_FALSE((ProgressReporter{nullptr, 0.5}.liveBytesCallback(0, 10, 0, 1)));

  // Nothing to fetch counts as complete, with no division by zero. Without byte totals, files
  // decide: 1 of 4 is 0.25.
  EXPECT_EQ(completionRatio(0, 0, 0, 0), 1.0);
  EXPECT_EQ(completionRatio(1, 0, 0, 4), 0.25);
  EXPECT_EQ(completionRatio(1, 30, 120, 4), 0.25);
}

TEST(ProgressAccountingTest, MonotonicHandlerKeepsTheHighestFraction) {
  Recorder recorder;
  const auto handler = monotonicProgress(recorder.handler());
  handler({0.3, DownloadPhase::downloading(0, 2)});
  handler({0.1, DownloadPhase::downloading(0, 2)});
  // Only the fraction is held at its highest value; the phase is passed on unchanged.
  handler({0.0, DownloadPhase::listing()});
  EXPECT_EQ(recorder.reports[1].fractionCompleted, 0.3);
  EXPECT_EQ(recorder.reports[2], (DownloadProgress{0.3, DownloadPhase::listing()}));
  EXPECT_FALSE(monotonicProgress(nullptr));
}

}  // namespace
}  // namespace rivulet
