#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/StreamingDownloadDelegate.hpp"
#include "platform/net/TransferError.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One transfer watched by hand: the test moves the clock and ticks the watchdog itself.
struct WatchedTransfer {
  explicit WatchedTransfer(const std::filesystem::path& file) {
    StreamingDownloadOptions options;
    options.destination = file;
    options.minStallBytes = 1 << 20;
    options.stallWindow = 120;
    options.silenceNotice = 20;
    options.silenceLimit = 25;
    options.onSilence = [this] { ++notices; };
    options.clock = [this] { return now; };
    delegate = std::make_shared<StreamingDownloadDelegate>(options);
    delegate->attach(task);
    HttpResponse head;
    head.statusCode = 200;
    EXPECT_TRUE(delegate->didReceiveResponse(head));
  }
  // Moves the clock to `seconds` after the start and ticks.
  void at(double seconds) {
    now = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    delegate->checkStall();
  }
  void bytesAt(double seconds) {
    now = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    EXPECT_TRUE(delegate->didReceiveData("x", 1));
    delegate->checkStall();
  }
  // The stall window the transfer ended with; 0 when it ended without a stall.
  double endedStalledAfter() {
    try {
      HttpResponse head;
      head.statusCode = 200;
      delegate->complete(head, nullptr);
      return 0;
    } catch (const TransferError& error) {
      EXPECT_EQ(error.kind(), TransferError::Kind::stalled);
      return error.window();
    }
  }

  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  std::stop_source task;
  int notices = 0;
  std::shared_ptr<StreamingDownloadDelegate> delegate;
};

TEST(StreamingDownloadDelegateTest, ASilentServerIsNamedWithinItsNoticeAndStalledAtItsLimit) {
  testing_support::TemporaryDirectory folder;
  WatchedTransfer transfer(folder.path() / "file.partial");
  transfer.at(19.9);
  EXPECT_EQ(transfer.notices, 0);
  transfer.at(20);
  transfer.at(21);
  EXPECT_EQ(transfer.notices, 1) << "once per silence";
  EXPECT_FALSE(transfer.task.stop_requested());
  transfer.at(25);
  EXPECT_TRUE(transfer.task.stop_requested());
  EXPECT_EQ(transfer.endedStalledAfter(), 25);

  // A late tick that finds the limit passed still says why the attempt ends.
  WatchedTransfer late(folder.path() / "late.partial");
  late.at(30);
  EXPECT_EQ(late.notices, 1);
  EXPECT_TRUE(late.task.stop_requested());
}

TEST(StreamingDownloadDelegateTest, ASlowServerKeepsItsWindowAndEachSilenceIsNamedAgain) {
  testing_support::TemporaryDirectory folder;
  WatchedTransfer slow(folder.path() / "slow.partial");
  // A byte every 15 s: never silent for long, but far below a MiB per window.
  for (double t = 15; t < 120; t += 15) slow.bytesAt(t);
  EXPECT_EQ(slow.notices, 0);
  EXPECT_FALSE(slow.task.stop_requested());
  slow.at(120);
  EXPECT_TRUE(slow.task.stop_requested());
  EXPECT_EQ(slow.endedStalledAfter(), 120);

  WatchedTransfer pausing(folder.path() / "pausing.partial");
  pausing.at(20);
  pausing.bytesAt(22);
  pausing.at(41.9);
  EXPECT_EQ(pausing.notices, 1);
  pausing.at(42);
  EXPECT_EQ(pausing.notices, 2);
  EXPECT_FALSE(pausing.task.stop_requested());
  EXPECT_EQ(pausing.endedStalledAfter(), 0);
}

}  // namespace
}  // namespace platform
