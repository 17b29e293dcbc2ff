/*
 * Runs Downloader against a local test server that can be told to misbehave, and checks the states
 * it announces, the files it leaves and the requests it sends. A test prepares the incomplete
 * file, subscribes a StateLog, starts the download and blocks in waitForEnd until a completed or
 * failed state arrives. The log has to be created before download is called, or early states could
 * be missed.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Tallow/hub/DownloadError.hpp"
#include "Tallow/hub/Downloader.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/Tallow/HubTestSupport.hpp"

namespace tallow {
namespace {
namespace fs = std::filesystem;
using testing::kRepo;
using testing_support::HttpFault;

// Collects one downloader's states until a terminal one arrives.
class StateLog {
 public:
  explicit StateLog(Downloader& downloader) : downloader_(downloader) {
    // Subscribing in the body rather than the initialiser list means the mutex and the vector
    // already exist when the first callback runs. The callback locks because states may arrive on
    // another thread than the one waiting.
    id_ = downloader.subscribe([this](const DownloadState& state) {
      std::lock_guard lock(mutex_);
      states_.push_back(state);
      condition_.notify_all();
    });
  }
  // Needs a living downloader and stops callbacks into a dead log, so a test must declare the log
  // after its downloader.
  ~StateLog() { downloader_.unsubscribe(id_); }
  DownloadState waitForEnd() {
    std::unique_lock lock(mutex_);
    // The predicate also covers a terminal state that came before the wait began, and it tests for
    // empty first because back() needs an element.
    condition_.wait(lock, [&] { return !states_.empty() && states_.back().isTerminal(); });
    return states_.back();
  }
  std::vector<DownloadState> states() {
    // The list is copied under the lock, so the caller can read it while more states come in.
    std::lock_guard lock(mutex_);
    return states_;
  }

 private:
  Downloader& downloader_;
  int id_ = 0;
  std::mutex mutex_;
  std::condition_variable condition_;
  std::vector<DownloadState> states_;
};

class DownloaderTest : public testing::HubTest {
 protected:
  void SetUp() override {
    incomplete = base / "meta/file.bin.etag.incomplete";
    destination = base / "out/file.bin";
    // Twelve bytes, matching the size of 12 that the tests pass to download.
    content = "0123456789AB";
    server.addFile(kRepo, "file.bin", content);
    // The incomplete file has to exist before a download starts, even if empty; the last test
    // removes it and gets a failure.
    testing::writeFile(incomplete, "");
  }
  std::string url() const { return server.baseUrl() + "/" + kRepo + "/resolve/main/file.bin"; }

  fs::path incomplete;
  fs::path destination;
  std::string content;
};

TEST_F(DownloaderTest, ResumesFromTheIncompleteFile) {
  // Three of twelve bytes are already here, so the request asks for the range from byte 3 and the
  // first progress is 3 / 12 = 0.25. One chunk of 4 then gives 7 / 12.
  testing::writeFile(incomplete, "012");
  Downloader downloader(destination, incomplete, false, 4);
  StateLog log(downloader);
  downloader.download(url(), std::string("tok"), std::nullopt, 12, 10, 5);
  const DownloadState end = log.waitForEnd();
  ASSERT_EQ(end.kind, DownloadState::Kind::completed);
  EXPECT_EQ(testing::readFile(destination), content);
  EXPECT_FALSE(fs::exists(incomplete));
  const auto states = log.states();
  EXPECT_EQ(states[0].kind, DownloadState::Kind::notStarted);
  EXPECT_EQ(states[1].kind, DownloadState::Kind::downloading);
  EXPECT_DOUBLE_EQ(states[1].progress, 0.25);
  EXPECT_FALSE(states[1].speed.has_value());
  EXPECT_DOUBLE_EQ(states[2].progress, 7.0 / 12);  // one 4-byte chunk written
  const auto requests = server.fileRequests(kRepo, "file.bin");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("range"), "bytes=3-");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
}

TEST_F(DownloaderTest, ScriptedFaults) {
  struct Case {
    const char* name;
    HttpFault fault;
    std::string partial;
    bool completes;
  };
  // In the second case the server sends the whole body although four bytes are on disk. Appending
  // would give "0123" twice, so the partial content has to be discarded.
  const Case cases[] = {
      {"body cut short is resumed", HttpFault::cutAfter(5), "", true},
      {"Range ignored starts over", HttpFault::ignoringRange(), "0123", true},
      {"wrong size fails", HttpFault::wrongSize(3), "", false},
      {"status 500 fails at once", HttpFault::statusCode(500), "", false},
      {"status 404 fails at once", HttpFault::statusCode(404), "", false},
  };
  for (const auto& c : cases) {
    // Clears the destination left by the case before, which would otherwise spoil the check that a
    // failure leaves none. Clearing the requests keeps the count below to this case alone.
    fs::remove_all(base);
    testing::writeFile(incomplete, c.partial);
    server.clearRequests();
    server.addFileFault(kRepo, "file.bin", c.fault);
    Downloader downloader(destination, incomplete, false, 4);
    StateLog log(downloader);
    downloader.download(url(), std::nullopt, std::nullopt, 12, 10, 5);
    const DownloadState end = log.waitForEnd();
    if (c.completes) {
      ASSERT_EQ(end.kind, DownloadState::Kind::completed) << c.name << ": " << platform::describe(end.error);
      EXPECT_EQ(testing::readFile(destination), content) << c.name;
    } else {
      ASSERT_EQ(end.kind, DownloadState::Kind::failed) << c.name;
      // The state carries the error as an exception pointer, so it is thrown again to check its
      // type.
      EXPECT_THROW(std::rethrow_exception(end.error), DownloadError) << c.name;
      EXPECT_FALSE(fs::exists(destination)) << c.name;
      // A single request shows that the failure was not retried.
      EXPECT_EQ(server.fileRequests(kRepo, "file.bin").size(), 1u) << c.name;
    }
  }
}

TEST_F(DownloaderTest, CancelAnnouncesACancelledFailure) {
  // The stall keeps the transfer from finishing before cancel is called.
  server.addFileFault(kRepo, "file.bin", HttpFault::stallAfter(2, std::chrono::milliseconds(3000)));
  Downloader downloader(destination, incomplete, false, 4);
  StateLog log(downloader);
  downloader.download(url(), std::nullopt, std::nullopt, 12, 10, 5);
  downloader.cancel();
  const DownloadState end = log.waitForEnd();
  ASSERT_EQ(end.kind, DownloadState::Kind::failed);
  // Only HttpError is caught; another type would escape and fail the test.
  try {
    std::rethrow_exception(end.error);
  } catch (const platform::HttpError& error) {
    EXPECT_EQ(error.code(), platform::HttpError::Code::cancelled);
  }
  EXPECT_FALSE(fs::exists(destination));
}

TEST_F(DownloaderTest, MissingIncompleteFileFails) {
  fs::remove(incomplete);
  Downloader downloader(destination, incomplete, false, 4);
  StateLog log(downloader);
  downloader.download(url(), std::nullopt, std::nullopt, 12, 10, 5);
  // The failure is announced as a state, not thrown from download.
  EXPECT_EQ(log.waitForEnd().kind, DownloadState::Kind::failed);
}

}  // namespace
}  // namespace tallow
