// Splits the changing partial texts of a streaming recognizer into committed text, which
// no later partial changes, and ghost text, the volatile tail shown after it. Text up to a
// partial's last punctuation mark is committed at once; the rest waits for a later mark,
// an end of utterance, a manual commit, or a quiet period (the debounce) after a partial
// without a mark.
//
// Thread-safe: operations run one at a time; the debounce runs on the layer's own thread.
// The update callback is called on the thread of the operation (the layer's thread for a
// debounce commit) before that operation returns, while the layer is busy: it must not
// call back into the layer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

struct CommitReason {
  enum class Kind { punctuation, debounceTimeout, manualCommit, endOfUtterance };
  Kind kind = Kind::manualCommit;
  std::string mark;  // the punctuation mark, for Kind::punctuation

  friend bool operator==(const CommitReason&, const CommitReason&) = default;
};

struct CommitLayerUpdate {
  std::string committedText;
  std::string ghostText;
  std::string totalText;  // committedText followed by ghostText
  // What the operation that made the update committed by; none for a partial without a
  // mark and for a reset.
  std::optional<CommitReason> lastCommitReason;
  std::chrono::system_clock::time_point timestamp;
};

class PunctuationCommitLayer {
 public:
  using UpdateCallback = std::function<void(const CommitLayerUpdate&)>;

  // `punctuationMarks` are single characters in UTF-8 ("." or "。"). A negative debounce
  // counts as zero.
  PunctuationCommitLayer(std::chrono::milliseconds debounceTimeout, std::set<std::string> punctuationMarks,
                         bool commitOnTimeout);
  ~PunctuationCommitLayer();
  PunctuationCommitLayer(const PunctuationCommitLayer&) = delete;
  PunctuationCommitLayer& operator=(const PunctuationCommitLayer&) = delete;

  // `text` follows everything committed so far and replaces the previous ghost text.
  CommitLayerUpdate processPartialText(const std::string& text);
  // Commit the ghost text (joined with one space when needed), reporting even when there
  // was none.
  CommitLayerUpdate processEOU();
  CommitLayerUpdate manualCommit();
  // Empties both texts and cancels the debounce; reports three empty texts.
  void reset();
  void setUpdateCallback(UpdateCallback callback);

  // Whether a debounce is waiting to commit.
  bool debouncePending() const;

 private:
  CommitLayerUpdate flush(CommitReason reason);
  void invalidateDebounce() QUEDRA_REQUIRES(mutex_);
  void joinGhostText() QUEDRA_REQUIRES(mutex_);
  CommitLayerUpdate update(std::optional<CommitReason> reason) const QUEDRA_REQUIRES(mutex_);
  void report(const CommitLayerUpdate& update) const QUEDRA_REQUIRES(mutex_);
  // Waits on the layer's own lock, which the analysis cannot follow.
  void runDebounce() QUEDRA_NO_THREAD_SAFETY_ANALYSIS;

  const std::chrono::milliseconds debounceTimeout_;
  const std::set<std::string> punctuationMarks_;
  const bool commitOnTimeout_;

  mutable platform::Mutex mutex_;
  std::condition_variable_any wake_;
  std::string committedText_ QUEDRA_GUARDED_BY(mutex_);
  std::string ghostText_ QUEDRA_GUARDED_BY(mutex_);
  // Bumped whenever the pending debounce is invalidated, so a debounce that wakes just as a
  // newer operation arrives sees that it is stale.
  std::uint64_t debounceGeneration_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::optional<std::chrono::steady_clock::time_point> debounceDeadline_ QUEDRA_GUARDED_BY(mutex_);
  bool stopping_ QUEDRA_GUARDED_BY(mutex_) = false;
  UpdateCallback updateCallback_ QUEDRA_GUARDED_BY(mutex_);
  std::thread debounceThread_;
};

}  // namespace rivulet
