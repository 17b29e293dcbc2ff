#include "Rivulet/text/PunctuationCommitLayer.hpp"

#include <algorithm>

namespace rivulet {
namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The byte position and mark of the last punctuation mark in `text`.
std::optional<std::pair<std::size_t, std::string>> lastMark(const std::string& text,
                                                            const std::set<std::string>& marks) {
  std::optional<std::pair<std::size_t, std::string>> found;
  for (const std::string& mark : marks) {
    if (mark.empty()) continue;
    const std::size_t at = text.rfind(mark);
    if (at != std::string::npos && (!found || at > found->first)) found = {at, mark};
  }
  return found;
}

}  // namespace

PunctuationCommitLayer::PunctuationCommitLayer(std::chrono::milliseconds debounceTimeout,
                                               std::set<std::string> punctuationMarks, bool commitOnTimeout)
    : debounceTimeout_(std::max(debounceTimeout, std::chrono::milliseconds(0))),
      punctuationMarks_(std::move(punctuationMarks)),
      commitOnTimeout_(commitOnTimeout),
      debounceThread_([this] { runDebounce(); }) {}

PunctuationCommitLayer::~PunctuationCommitLayer() {
  {
    platform::MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  debounceThread_.join();
}

void PunctuationCommitLayer::setUpdateCallback(UpdateCallback callback) {
  platform::MutexLock lock(mutex_);
  updateCallback_ = std::move(callback);
}

bool PunctuationCommitLayer::debouncePending() const {
  platform::MutexLock lock(mutex_);
  return debounceDeadline_.has_value();
}

CommitLayerUpdate PunctuationCommitLayer::processPartialText(const std::string& text) {
  platform::MutexLock lock(mutex_);
  invalidateDebounce();
  std::optional<CommitReason> reason;
  if (const auto mark = lastMark(text, punctuationMarks_)) {
    const std::size_t after = mark->first + mark->second.size();
    std::size_t ghostStart = after;
    while (ghostStart < text.size() && isWhitespace(text[ghostStart])) ++ghostStart;
    committedText_ += text.substr(0, ghostStart);
    if (ghostStart == after) committedText_ += ' ';
    ghostText_ = text.substr(ghostStart);
    reason = CommitReason{CommitReason::Kind::punctuation, mark->second};
  } else {
    ghostText_ = text;
    debounceDeadline_ = std::chrono::steady_clock::now() + debounceTimeout_;
    wake_.notify_all();
  }
  CommitLayerUpdate result = update(reason);
  report(result);
  return result;
}

CommitLayerUpdate PunctuationCommitLayer::processEOU() { return flush({CommitReason::Kind::endOfUtterance, {}}); }

CommitLayerUpdate PunctuationCommitLayer::manualCommit() { return flush({CommitReason::Kind::manualCommit, {}}); }

CommitLayerUpdate PunctuationCommitLayer::flush(CommitReason reason) {
  platform::MutexLock lock(mutex_);
  invalidateDebounce();
  joinGhostText();
  CommitLayerUpdate result = update(reason);
  report(result);
  return result;
}

void PunctuationCommitLayer::reset() {
  platform::MutexLock lock(mutex_);
  invalidateDebounce();
  committedText_.clear();
  ghostText_.clear();
  report(update(std::nullopt));
}

void PunctuationCommitLayer::invalidateDebounce() {
  debounceDeadline_.reset();
  ++debounceGeneration_;
}

void PunctuationCommitLayer::joinGhostText() {
  if (ghostText_.empty()) return;
  if (!committedText_.empty() && !isWhitespace(committedText_.back())) committedText_ += ' ';
  committedText_ += ghostText_;
  ghostText_.clear();
}

CommitLayerUpdate PunctuationCommitLayer::update(std::optional<CommitReason> reason) const {
  return {committedText_, ghostText_, committedText_ + ghostText_, std::move(reason),
          std::chrono::system_clock::now()};
}

void PunctuationCommitLayer::report(const CommitLayerUpdate& update) const {
  if (updateCallback_) updateCallback_(update);
}

void PunctuationCommitLayer::runDebounce() {
  platform::MutexLock lock(mutex_);
  while (!stopping_) {
    if (!debounceDeadline_) {
      wake_.wait(mutex_);
      continue;
    }
    const std::uint64_t generation = debounceGeneration_;
    const auto deadline = *debounceDeadline_;
    wake_.wait_until(mutex_, deadline, [&] {
      return stopping_ || generation != debounceGeneration_ || std::chrono::steady_clock::now() >= deadline;
    });
    if (stopping_ || generation != debounceGeneration_) continue;  // stale: a newer operation came
    debounceDeadline_.reset();
    if (!commitOnTimeout_ || ghostText_.empty()) continue;
    joinGhostText();
    report(update(CommitReason{CommitReason::Kind::debounceTimeout, {}}));
  }
}

}  // namespace rivulet
