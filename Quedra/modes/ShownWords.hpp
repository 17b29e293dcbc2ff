// When each live-preview word was first shown at its position during a bench replay: the
// preview's thread reports every text, the bench runner reads the words. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Quedra/speech/LivePreviewText.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace quedra::LivePreviewBench {

struct PreviewWord {
  std::string word;
  double audioEnd = 0;  // the word's end in the audio, as the recognizer reported it
  double shownAt = 0;   // seconds since the replay started when it first showed here

  friend bool operator==(const PreviewWord&, const PreviewWord&) = default;
};

class ShownWords {
 public:
  // Counts the update and takes its words position by position: an unchanged word keeps
  // its entry (and when it was first shown), any other gets a new one shown at `seconds`.
  void update(const LivePreviewText& text, double seconds);
  // The shown words joined with single spaces.
  std::string text() const;
  std::int64_t count() const;
  std::vector<PreviewWord> shown() const;

 private:
  mutable platform::Mutex lock_;
  std::vector<PreviewWord> shown_ QUEDRA_GUARDED_BY(lock_);
  std::int64_t count_ QUEDRA_GUARDED_BY(lock_) = 0;
};

}  // namespace quedra::LivePreviewBench
