// Stages of pieces in one parallel region: every piece runs once, each stage sees all of the
// stage before, and a region given fewer threads than ids (or one, nested in another region)
// still finishes with the same result.
#include <ATen/Parallel.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/ml/PieceStages.hpp"
#include "platform/ml/StepThreads.hpp"

namespace platform {
namespace {

constexpr std::int64_t kStages = 40;
constexpr std::int64_t kPieces = 7;

// Stage s piece p: the sum of all of stage s − 1 plus p, and how often it ran. The sums grow
// sevenfold a stage and wrap, unsigned, long before the last.
struct Chain {
  std::vector<std::uint64_t> values = std::vector<std::uint64_t>(kStages * kPieces, ~std::uint64_t{0});
  std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(kStages * kPieces);
  std::vector<std::atomic<int>> firsts = std::vector<std::atomic<int>>(kStages);

  void run(PieceStages& stages, std::int64_t ids) {
    stages.runOnThreads(ids, [&](std::int64_t) {
      for (std::int64_t s = 0; s < kStages; ++s) {
        std::uint64_t before = 0;
        stages.run(
            s, kPieces,
            [&] {
              ++firsts[static_cast<std::size_t>(s)];
              if (s > 0)
                before = std::accumulate(values.begin() + (s - 1) * kPieces, values.begin() + s * kPieces,
                                         std::uint64_t{0});
            },
            [&](std::int64_t p) {
              values[static_cast<std::size_t>(s * kPieces + p)] = before + static_cast<std::uint64_t>(p);
              ++runs[static_cast<std::size_t>(s * kPieces + p)];
            });
      }
    });
  }
};

std::vector<std::uint64_t> expectedChain() {
  std::vector<std::uint64_t> values(kStages * kPieces);
  std::uint64_t before = 0;
  for (std::int64_t s = 0; s < kStages; ++s) {
    std::uint64_t sum = 0;
    for (std::int64_t p = 0; p < kPieces; ++p)
      sum += values[static_cast<std::size_t>(s * kPieces + p)] = before + static_cast<std::uint64_t>(p);
    before = sum;
  }
  return values;
}

TEST(PieceStagesTest, RunsEveryPieceOnceAfterTheStageBeforeOnAnyThreads) {
  struct Case {
    const char* name;
    int threads;
    std::int64_t ids;
    bool nested;
  };
  const Case cases[] = {
      {"four ids on four threads", 4, 4, false}, {"one id", 4, 1, false},
      {"six ids on four threads", 4, 6, false},  {"four ids on one thread", 1, 4, false},
      {"nested in another region", 4, 4, true},
  };
  const std::vector<std::uint64_t> expected = expectedChain();
  PieceStages stages(kStages);
  for (int round = 0; round < 2; ++round)  // the counters start over on each run
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Chain chain;
      const StepThreads threads(c.threads);
      if (c.nested)
        at::parallel_for(0, 2, 1, [&](std::int64_t begin, std::int64_t) {
          if (begin == 0) chain.run(stages, c.ids);
        });
      else
        chain.run(stages, c.ids);
      EXPECT_EQ(chain.values, expected);
      for (std::int64_t i = 0; i < kStages * kPieces; ++i)
        ASSERT_EQ(chain.runs[static_cast<std::size_t>(i)], 1) << i;
      for (std::int64_t s = 0; s < kStages; ++s) {
        EXPECT_GE(chain.firsts[static_cast<std::size_t>(s)], 1) << s;
        EXPECT_LE(chain.firsts[static_cast<std::size_t>(s)], c.ids) << s;
      }
    }
}

}  // namespace
}  // namespace platform
