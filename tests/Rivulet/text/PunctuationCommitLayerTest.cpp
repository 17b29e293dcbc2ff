// The punctuation commit layer: what a partial commits at its last mark, how flushes join
// the ghost text, and the debounce that commits after a quiet period (waited for by its
// state, never by time). Committed text only ever grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Rivulet/text/PunctuationCommitLayer.hpp"

namespace rivulet {
namespace {

using namespace std::chrono_literals;
using Kind = CommitReason::Kind;

const std::set<std::string> kMarks{".", "?", "!", "\u3002"};

CommitReason mark(const char* m) { return {Kind::punctuation, m}; }

// Collects the updates the callback receives; checks that committed text only grows.
class Updates {
 public:
  void attach(PunctuationCommitLayer& layer) {
    layer.setUpdateCallback([this](const CommitLayerUpdate& update) {
      std::lock_guard lock(mutex_);
      if (!update.totalText.empty() || update.lastCommitReason) {  // a reset starts over
        EXPECT_TRUE(update.committedText.starts_with(lastCommitted_)) << update.committedText;
      }
      lastCommitted_ = update.committedText;
      updates_.push_back(update);
      changed_.notify_all();
    });
  }
  // Waits until an update with `kind` has arrived (a safety bound only turns a hang into a
  // failure).
  CommitLayerUpdate waitFor(Kind kind) {
    std::unique_lock lock(mutex_);
    const auto found = [&] {
      return std::find_if(updates_.begin(), updates_.end(), [&](const CommitLayerUpdate& u) {
        return u.lastCommitReason && u.lastCommitReason->kind == kind;
      });
    };
    EXPECT_TRUE(changed_.wait_for(lock, 60s, [&] { return found() != updates_.end(); }));
    return found() != updates_.end() ? *found() : CommitLayerUpdate{};
  }
  bool saw(Kind kind) {
    std::lock_guard lock(mutex_);
    return std::any_of(updates_.begin(), updates_.end(), [&](const CommitLayerUpdate& u) {
      return u.lastCommitReason && u.lastCommitReason->kind == kind;
    });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return updates_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CommitLayerUpdate> updates_;
  std::string lastCommitted_;
};

// Waits until the layer's debounce has run out.
void waitForDebounce(const PunctuationCommitLayer& layer) {
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (layer.debouncePending() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  EXPECT_FALSE(layer.debouncePending());
}

TEST(PunctuationCommitLayerTest, APartialCommitsUpToItsLastMark) {
  const struct {
    const char* text;
    const char* committed;
    const char* ghost;
    std::optional<CommitReason> reason;
    bool debounce;
  } cases[] = {
      {"Hello. How are", "Hello. ", "How are", mark("."), false},
      {"Hello world.", "Hello world. ", "", mark("."), false},
      {"A.   B", "A.   ", "B", mark("."), false},
      {"A.\u3000\nB", "A.\u3000\n", "B", mark("."), false},  // any white space, line breaks too
      {"Hi! How? Fine", "Hi! How? ", "Fine", mark("?"), false},
      {"\u3053\u3093\u3002\u5143", "\u3053\u3093\u3002 ", "\u5143", mark("\u3002"), false},
      {"hello", "", "hello", std::nullopt, true},
      {"", "", "", std::nullopt, true},
  };
  for (const auto& row : cases) {
    PunctuationCommitLayer layer(1h, kMarks, true);
    Updates updates;
    updates.attach(layer);
    const CommitLayerUpdate update = layer.processPartialText(row.text);
    EXPECT_EQ(update.committedText, row.committed) << row.text;
    EXPECT_EQ(update.ghostText, row.ghost) << row.text;
    EXPECT_EQ(update.totalText, std::string(row.committed) + row.ghost) << row.text;
    EXPECT_EQ(update.lastCommitReason, row.reason) << row.text;
    EXPECT_EQ(layer.debouncePending(), row.debounce) << row.text;
    EXPECT_EQ(updates.count(), 1u) << row.text;
  }
}

TEST(PunctuationCommitLayerTest, FlushesJoinTheGhostTextWithOneSpace) {
  PunctuationCommitLayer layer(1h, kMarks, true);
  Updates updates;
  updates.attach(layer);
  layer.processPartialText("Hello world");
  EXPECT_EQ(layer.manualCommit().committedText, "Hello world");
  layer.processPartialText("again");
  CommitLayerUpdate update = layer.processEOU();
  EXPECT_EQ(update.committedText, "Hello world again");
  EXPECT_EQ(update.ghostText, "");
  EXPECT_EQ(update.lastCommitReason, (CommitReason{Kind::endOfUtterance, {}}));
  EXPECT_FALSE(layer.debouncePending());

  // Nothing to commit: still reported, with its reason.
  update = layer.manualCommit();
  EXPECT_EQ(update.totalText, "Hello world again");
  EXPECT_EQ(update.lastCommitReason, (CommitReason{Kind::manualCommit, {}}));

  PunctuationCommitLayer spaced(1h, kMarks, true);
  spaced.processPartialText("Hello. again");
  EXPECT_EQ(spaced.processEOU().committedText, "Hello. again");
  spaced.processPartialText("Wide.\u3000");
  spaced.processPartialText("tail");
  EXPECT_EQ(spaced.processEOU().committedText, "Hello. againWide.\u3000tail");
}

TEST(PunctuationCommitLayerTest, DebounceCommitsTheLatestGhostTextOnce) {
  PunctuationCommitLayer layer(0ms, kMarks, true);
  Updates updates;
  updates.attach(layer);
  layer.processPartialText("Fine. hello");  // a mark: no debounce
  EXPECT_FALSE(layer.debouncePending());
  layer.processPartialText("hello there");
  const CommitLayerUpdate timeout = updates.waitFor(Kind::debounceTimeout);
  EXPECT_EQ(timeout.committedText, "Fine. hello there");
  EXPECT_EQ(timeout.ghostText, "");
  EXPECT_EQ(timeout.totalText, "Fine. hello there");
  waitForDebounce(layer);
  EXPECT_EQ(updates.count(), 3u);

  // An empty partial starts a debounce that commits and reports nothing.
  layer.processPartialText("");
  waitForDebounce(layer);
  EXPECT_EQ(updates.count(), 4u);
}

TEST(PunctuationCommitLayerTest, LaterOperationsMakeThePendingDebounceStale) {
  PunctuationCommitLayer layer(1h, kMarks, true);
  Updates updates;
  updates.attach(layer);
  layer.processPartialText("hel");
  layer.processPartialText("hello");
  EXPECT_TRUE(layer.debouncePending());
  layer.reset();
  EXPECT_FALSE(layer.debouncePending());
  EXPECT_FALSE(updates.saw(Kind::debounceTimeout));

  // Without commits on timeout the ghost text waits for the next operation.
  PunctuationCommitLayer patient(0ms, kMarks, false);
  Updates quiet;
  quiet.attach(patient);
  patient.processPartialText("hello");
  waitForDebounce(patient);
  EXPECT_FALSE(quiet.saw(Kind::debounceTimeout));
  EXPECT_EQ(patient.processEOU().committedText, "hello");
}

TEST(PunctuationCommitLayerTest, ResetReportsEmptyTexts) {
  PunctuationCommitLayer layer(1h, kMarks, true);
  std::vector<CommitLayerUpdate> seen;
  layer.setUpdateCallback([&](const CommitLayerUpdate& update) { seen.push_back(update); });
  layer.processPartialText("One. two");
  layer.reset();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].totalText, "");
  EXPECT_EQ(seen[1].committedText, "");
  EXPECT_EQ(seen[1].lastCommitReason, std::nullopt);
  EXPECT_EQ(layer.processPartialText("Next.").committedText, "Next. ");
}

}  // namespace
}  // namespace rivulet
