#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/main/BatchRunner.hpp"

namespace susurra {
namespace {

std::shared_ptr<TranscriptionResult> resultWithText(std::string text) {
  return std::make_shared<TranscriptionResult>(std::move(text), std::vector<TranscriptionSegment>{}, "en",
                                               TranscriptionTimings());
}

struct BatchCase {
  std::int64_t workers;
  std::size_t inputs;
  std::size_t expectedPeak;
};

// Every input gets exactly one outcome, in input order, and no more than a batch runs at once.
// The inputs of a batch wait for one another (bounded), so the peak is exact even on a busy
// machine; inputs of different batches never meet.
TEST(BatchRunnerTest, KeepsInputOrderAndBoundsConcurrency) {
  const BatchCase cases[] = {{2, 5, 2}, {0, 4, 4}, {-3, 3, 1}, {16, 3, 3}, {2, 0, 0}};
  for (const auto& c : cases) {
    const std::size_t size = BatchRunner::batchSize(c.workers, c.inputs);
    std::vector<std::atomic<std::size_t>> arrived(c.inputs + 1);
    std::atomic<int> running{0}, peak{0};
    auto outcomes = BatchRunner::run(c.inputs, c.workers, [&](std::size_t index) -> TranscriptionOutcome {
      const int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      const std::size_t batch = index / size;
      const std::size_t members = std::min(size, c.inputs - batch * size);
      ++arrived[batch];
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (arrived[batch] < members && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      // Later inputs finish first, so order cannot come from finishing times.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * (c.inputs - index)));
      --running;
      return TranscriptionResults{resultWithText(std::to_string(index))};
    });
    ASSERT_EQ(outcomes.size(), c.inputs) << c.workers;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      ASSERT_TRUE(isSuccess(outcomes[i]));
      EXPECT_EQ(std::get<TranscriptionResults>(outcomes[i])[0]->text(), std::to_string(i));
    }
    EXPECT_EQ(static_cast<std::size_t>(peak.load()), c.expectedPeak) << c.workers;
  }
}

TEST(BatchRunnerTest, AFailingInputFailsOnlyItsOwnOutcome) {
  auto outcomes = BatchRunner::run(3, 2, [](std::size_t index) -> TranscriptionOutcome {
    if (index == 1) throw WhisperError::transcriptionFailed("boom");
    return TranscriptionResults{resultWithText("ok")};
  });
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_TRUE(isSuccess(outcomes[0]));
  ASSERT_FALSE(isSuccess(outcomes[1]));
  EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(outcomes[1])), WhisperError);
  EXPECT_TRUE(isSuccess(outcomes[2]));
  auto lists = toOptionalArrays(outcomes);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_TRUE(lists[0] && !lists[1] && lists[2]);
}

}  // namespace
}  // namespace susurra
