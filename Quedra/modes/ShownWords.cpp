#include "Quedra/modes/ShownWords.hpp"

namespace quedra::LivePreviewBench {

void ShownWords::update(const LivePreviewText& text, double seconds) {
  platform::MutexLock lock(lock_);
  ++count_;
  std::vector<PreviewWord> next;
  next.reserve(text.words.size());
  for (std::size_t i = 0; i < text.words.size(); ++i) {
    const rivulet::WordTiming& word = text.words[i];
    // Per position, not by common prefix: a change at one position leaves later ones be.
    if (i < shown_.size() && shown_[i].word == word.word) {
      next.push_back(shown_[i]);
    } else {
      next.push_back({word.word, word.endTime, seconds});
    }
  }
  shown_ = std::move(next);
}

std::string ShownWords::text() const {
  platform::MutexLock lock(lock_);
  std::string joined;
  for (const PreviewWord& word : shown_) {
    if (!joined.empty()) joined += ' ';
    joined += word.word;
  }
  return joined;
}

std::int64_t ShownWords::count() const {
  platform::MutexLock lock(lock_);
  return count_;
}

std::vector<PreviewWord> ShownWords::shown() const {
  platform::MutexLock lock(lock_);
  return shown_;
}

}  // namespace quedra::LivePreviewBench
