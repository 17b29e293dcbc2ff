/*
 * Tracks windows by ticket from `started` through `running` to `decoded` or `dropped`. A decoded
 * one-thread window leaves its processor time as the cost against which `worthWaitingFor` weighs
 * those still in progress.
 */
#include "Rivulet/asr/longaudio/detail/WindowPace.hpp"

#include <algorithm>

#include "Rivulet/asr/longaudio/WindowParallelism.hpp"

namespace rivulet::detail {

std::optional<WindowPace::Duration> WindowPace::InProgress::used() const {
  if (!clock) return std::nullopt;
  const std::optional<Duration> now = clock();
  if (!now) return std::nullopt;
  // Never negative, even if the clock reads less than at the start.
  return std::max(*now - atStart, Duration::zero());
}

std::uint64_t WindowPace::started(int threads) {
  const std::uint64_t ticket = next_++;
  // Counts below 1 become 1, so such a window also sets the one-thread cost.
  inProgress_[ticket].threads = std::max(threads, 1);
  return ticket;
}

void WindowPace::running(std::uint64_t ticket, ProcessorClock clock) {
  const auto window = inProgress_.find(ticket);
  if (window == inProgress_.end() || !clock) return;
  // A clock that cannot be read now says nothing later either.
  const std::optional<Duration> now = clock();
  if (!now) return;
  window->second.clock = std::move(clock);
  window->second.atStart = *now;
}

void WindowPace::decoded(std::uint64_t ticket) {
  const auto window = inProgress_.find(ticket);
  if (window == inProgress_.end()) return;
  // Only one-thread windows set the cost; an unreadable or zero time leaves the previous one in
  // place.
  if (window->second.threads == 1) {
    if (const std::optional<Duration> took = window->second.used(); took && *took > Duration::zero())
      oneThreadWindow_ = *took;
  }
  inProgress_.erase(window);
}

void WindowPace::dropped(std::uint64_t ticket) { inProgress_.erase(ticket); }

// True when nothing is in progress; a single window not worth its wait makes it false.
bool WindowPace::worthWaitingFor(int runThreads) const {
  return std::all_of(inProgress_.begin(), inProgress_.end(), [&](const auto& entry) {
    const InProgress& window = entry.second;
    if (window.threads > 1 || runThreads <= window.threads || !oneThreadWindow_) return true;
    // A window whose thread has not begun, or whose clock cannot be read, has all of it left.
    const Duration left =
        *oneThreadWindow_ - std::min(window.used().value_or(Duration::zero()), *oneThreadWindow_);
    // If a one-thread window takes 10 s, a run on 4 threads has a speedup of 4 / 1.45, about 2.76,
    // so the limit is 7.25 s. A window that has used 3 s has 7 s left and is waited for; one that
    // has used 2 s has 8 s left and is not.
    const double twoWindowsOfTheRun =
        2.0 * static_cast<double>(oneThreadWindow_->count()) / WindowParallelism::speedup(runThreads);
    return static_cast<double>(left.count()) <= twoWindowsOfTheRun;
  });
}

}  // namespace rivulet::detail
