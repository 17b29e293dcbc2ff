/*
 * Keeps a list of window entries under one mutex, each either pending or settled with tokens or an
 * error. `claim` adds a pending entry, `fulfil` and `fail` settle it, and `abandon`, `seal` and
 * `close` remove entries. `find` sleeps on `settled_` until its entry is settled or gone, so each
 * of those five wakes the sleepers after releasing the lock. All of them match entries by the
 * whole key.
 */
#include "Rivulet/asr/longaudio/WindowMemo.hpp"

#include <algorithm>
#include <bit>

namespace rivulet {
namespace {

bool sameWindow(const TdtWindowOptions& a, const TdtWindowOptions& b) {
  return a.contextFrameAdjustment == b.contextFrameAdjustment && a.isLastChunk == b.isLastChunk &&
         a.globalFrameOffset == b.globalFrameOffset &&
         a.emitTokensAfterGlobalFrame == b.emitTokensAfterGlobalFrame &&
         a.initialTimeIndexOverride == b.initialTimeIndexOverride;
}

// The cheap fields first; the samples are compared bit for bit (a NaN matches itself).
bool sameInput(const WindowMemo::Key& a, const WindowMemo::Key& b) {
  // The sizes must be compared before the samples: this form of std::equal reads as many elements
  // from `b` as `a` has.
  return a.actualAudioFrames == b.actualAudioFrames && a.maxModelSamples == b.maxModelSamples &&
         sameWindow(a.window, b.window) && a.language == b.language && a.samples.size() == b.samples.size() &&
         std::equal(a.samples.begin(), a.samples.end(), b.samples.begin(), [](float x, float y) {
           // By bits, 0.0f and -0.0f are different samples, although == calls them equal.
           return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
         });
}

}  // namespace

// A linear scan; at most one entry matches, because `claim` refuses a key already present. The
// iterator holds only while the mutex does, since another thread's claim or erase can invalidate
// it.
std::vector<WindowMemo::Entry>::iterator WindowMemo::locate(const Key& key) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return sameInput(entry.key, key); });
}

std::vector<WindowMemo::Entry>::const_iterator WindowMemo::locate(const Key& key) const {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return sameInput(entry.key, key); });
}

bool WindowMemo::claim(const Key& key, int threads) {
  platform::MutexLock lock(mutex_);
  // Looking up and adding under one lock lets only one of two callers with the same key win. A
  // window that failed still has its entry, so it cannot be claimed again; an abandoned one can,
  // until claims are refused.
  if (closed_ || sealed_ || locate(key) != entries_.end()) return false;
  Entry entry;
  entry.key = key;
  // A negative count becomes 0, so it cannot lower the sum in `threadsInProgress`.
  entry.threads = std::max(threads, 0);
  entries_.push_back(std::move(entry));
  return true;
}

void WindowMemo::fulfil(const Key& key, std::vector<FrameToken> tokens) {
  {
    platform::MutexLock lock(mutex_);
    const auto entry = locate(key);
    // The entry may have been abandoned, sealed away or closed while its decoding ran; the late
    // result is then dropped.
    if (entry == entries_.end()) return;
    entry->tokens = std::move(tokens);
    entry->pending = false;
  }
  // Sleepers may be waiting for different keys, so waking just one could wake the wrong one.
  settled_.notify_all();
}

void WindowMemo::fail(const Key& key, std::exception_ptr error) {
  {
    platform::MutexLock lock(mutex_);
    const auto entry = locate(key);
    if (entry == entries_.end()) return;
    entry->error = std::move(error);
    entry->pending = false;
  }
  settled_.notify_all();
}

void WindowMemo::abandon(const Key& key) {
  {
    platform::MutexLock lock(mutex_);
    const auto entry = locate(key);
    if (entry != entries_.end()) entries_.erase(entry);
  }
  settled_.notify_all();
}

void WindowMemo::refuseClaims() {
  platform::MutexLock lock(mutex_);
  // Nobody is notified: no entry changes, so no wait can end because of this.
  sealed_ = true;
}

void WindowMemo::seal() {
  {
    platform::MutexLock lock(mutex_);
    sealed_ = true;
    // Settled entries stay and can still be found. With claims refused under the same lock, no
    // pending entry can appear afterwards.
    std::erase_if(entries_, [](const Entry& entry) { return entry.pending; });
  }
  settled_.notify_all();
}

std::optional<std::vector<FrameToken>> WindowMemo::find(const Key& key, const std::stop_token& stop) {
  platform::MutexLock lock(mutex_);
  // The wait gives up `mutex_` while asleep, so the entries may move or vanish meanwhile; the
  // condition therefore looks the key up afresh each time.
  settled_.wait(mutex_, stop, [&]() QUEDRA_REQUIRES(mutex_) {
    const auto entry = locate(key);
    return entry == entries_.end() || !entry->pending;
  });
  const auto entry = locate(key);
  // Still pending here means that the stop request ended the wait. An entry already settled is
  // answered even when stop was requested.
  if (entry == entries_.end() || entry->pending) return std::nullopt;
  // Counted before the rethrow, so an answer that is an error counts too.
  ++found_;
  if (entry->error) std::rethrow_exception(entry->error);
  // Returns a copy, so the same window can be found again.
  return entry->tokens;
}

bool WindowMemo::holds(const Key& key) const {
  platform::MutexLock lock(mutex_);
  const auto entry = locate(key);
  return entry != entries_.end() && !entry->pending;
}

bool WindowMemo::inProgress(const Key& key) const {
  platform::MutexLock lock(mutex_);
  const auto entry = locate(key);
  return entry != entries_.end() && entry->pending;
}

int WindowMemo::threadsInProgress() const {
  platform::MutexLock lock(mutex_);
  // Pending entries claimed with 2 and 4 threads beside a settled one with 4 give 6.
  int threads = 0;
  for (const Entry& entry : entries_)
    if (entry.pending) threads += entry.threads;
  return threads;
}

std::optional<std::vector<FrameToken>> WindowMemo::decoded(const Key& key) const {
  platform::MutexLock lock(mutex_);
  const auto entry = locate(key);
  if (entry == entries_.end() || entry->pending || entry->error) return std::nullopt;
  return entry->tokens;
}

void WindowMemo::close() {
  {
    platform::MutexLock lock(mutex_);
    closed_ = true;
    entries_.clear();
  }
  settled_.notify_all();
}

std::size_t WindowMemo::decodedCount() const {
  platform::MutexLock lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return !entry.pending; }));
}

}  // namespace rivulet

namespace rivulet {

bool WindowMemo::empty() const {
  platform::MutexLock lock(mutex_);
  return entries_.empty();
}

std::size_t WindowMemo::foundCount() const {
  platform::MutexLock lock(mutex_);
  return found_;
}

}  // namespace rivulet
