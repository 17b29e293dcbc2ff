/*
 * Partials, flushes and resets take the one mutex, cancel the waiting debounce, edit the committed
 * and ghost strings, then build a snapshot and hand it to the callback before unlocking. A partial
 * is cut after its rightmost mark; one without a mark becomes ghost text and sets a deadline on
 * which the worker thread sleeps. The worker commits under the same mutex and compares a
 * generation number to learn whether the deadline it slept on still counts.
 */
#include "Rivulet/text/PunctuationCommitLayer.hpp"

#include <algorithm>

#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// The byte length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
  // Testing from the highest lead down lets each test need only a lower bound: 0xE3, which opens
  // "。", gives 3. A continuation byte (0x80 to 0xBF) falls through to 1.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Where the whitespace (any Unicode white space, line breaks included) from `at` ends.
std::size_t skipWhitespace(const std::string& text, std::size_t at) {
  while (at < text.size()) {
    // The clamp keeps a sequence cut off by the end of the text from carrying `at` past
    // text.size().
    const std::size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
    const std::u32string character = platform::unicode::decodeUtf8(std::string_view(text).substr(at, length));
    if (character.size() != 1 || !platform::unicode::isWhitespace(character[0])) break;
    at += length;
  }
  return at;
}

bool endsInWhitespace(const std::string& text) {
  // Steps back over continuation bytes to the start of the last character, then checks that the
  // whitespace from there reaches the end. Empty text gives false.
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) --start;
  return skipWhitespace(text, start) == text.size() && start < text.size();
}

// The byte position and mark of the last punctuation mark in `text`.
std::optional<std::pair<std::size_t, std::string>> lastMark(const std::string& text,
                                                            const std::set<std::string>& marks) {
  std::optional<std::pair<std::size_t, std::string>> found;
  for (const std::string& mark : marks) {
    // rfind of an empty string returns text.size(), which would beat every real mark.
    if (mark.empty()) continue;
    const std::size_t at = text.rfind(mark);
    if (at != std::string::npos && (!found || at > found->first)) found = {at, mark};
  }
  return found;
}

}  // namespace

// Members are initialized in declaration order and the thread is declared last, so the worker
// starts with the mutex, texts and flags already constructed.
PunctuationCommitLayer::PunctuationCommitLayer(std::chrono::milliseconds debounceTimeout,
                                               std::set<std::string> punctuationMarks, bool commitOnTimeout)
    : debounceTimeout_(std::max(debounceTimeout, std::chrono::milliseconds(0))),
      punctuationMarks_(std::move(punctuationMarks)),
      commitOnTimeout_(commitOnTimeout),
      debounceThread_([this] { runDebounce(); }) {}

PunctuationCommitLayer::~PunctuationCommitLayer() {
  {
    // Setting the flag under the mutex keeps it from slipping in between the worker's test and its
    // wait, where the notification would be lost.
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
    // "Hello. how" commits "Hello. " and leaves "how" as ghost text; a bare "Hello." gets a space
    // added, so the next partial does not stick to it.
    const std::size_t ghostStart = skipWhitespace(text, after);
    committedText_ += text.substr(0, ghostStart);
    if (ghostStart == after) committedText_ += ' ';
    ghostText_ = text.substr(ghostStart);
    reason = CommitReason{CommitReason::Kind::punctuation, mark->second};
  } else {
    ghostText_ = text;
    // Only a partial without a mark starts a debounce; a tail left after a mark gets no deadline.
    // The notification is needed because a worker with no deadline sleeps without a time limit.
    debounceDeadline_ = std::chrono::steady_clock::now() + debounceTimeout_;
    wake_.notify_all();
  }
  CommitLayerUpdate result = update(reason);
  report(result);
  return result;
}

CommitLayerUpdate PunctuationCommitLayer::processEOU() {
  return flush({CommitReason::Kind::endOfUtterance, {}});
}

CommitLayerUpdate PunctuationCommitLayer::manualCommit() {
  return flush({CommitReason::Kind::manualCommit, {}});
}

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
  // No notification is needed: a worker asleep on the old deadline wakes by then at the latest and
  // sees the changed number.
  ++debounceGeneration_;
}

void PunctuationCommitLayer::joinGhostText() {
  if (ghostText_.empty()) return;
  if (!committedText_.empty() && !endsInWhitespace(committedText_)) committedText_ += ' ';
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
    // Copied because waiting releases the mutex, and another operation may replace both values
    // meanwhile.
    const std::uint64_t generation = debounceGeneration_;
    const auto deadline = *debounceDeadline_;
    while (!stopping_ && generation == debounceGeneration_ && std::chrono::steady_clock::now() < deadline)
      wake_.wait_until(mutex_, deadline);
    if (stopping_ || generation != debounceGeneration_) continue;  // stale: a newer operation came
    // Cleared before the next test, so that a timeout that commits nothing also ends the debounce
    // instead of firing again at once.
    debounceDeadline_.reset();
    if (!commitOnTimeout_ || ghostText_.empty()) continue;
    joinGhostText();
    report(update(CommitReason{CommitReason::Kind::debounceTimeout, {}}));
  }
}

}  // namespace rivulet
